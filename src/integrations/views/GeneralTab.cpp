/*
 * Edits the general settings and shows two counts of the library. Each control is filled from the
 * stored setting before its signal is connected, so building the tab writes nothing back; from
 * then on a user's change goes straight into Settings, with a callback for effects beyond it. The
 * text size also flows the other way, since it can be changed outside this tab. The counts follow
 * the model context's signals through a queue of one, so a burst of changes leads to a single
 * recount.
 */
#include "integrations/views/GeneralTab.h"

#include "base/Settings.h"
#include "base/views/LabelledValue.h"
#include "base/views/SegmentButton.h"
#include "integrations/LibraryActions.h"
#include "integrations/SettingsDisplay.h"
#include "richtext/views/ReadingLineSpacingPicker.h"
#include "integrations/views/PanelStyle.h"
#include "store/ModelContext.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pellora {

namespace {

// Shared between the form rows and showLabelledValue, so the visible caption and the one passed
// along with the value stay the same.
const QString notesCountCaption = QStringLiteral("Notes Count");
const QString passagesCaption = QStringLiteral("Indexed Passages");

// Pairs of button title and stored value, in the order the buttons appear.
const std::pair<QString, QString> appearanceChoices[] = {
    { QStringLiteral("System"), QStringLiteral("system") },
    { QStringLiteral("Light"), QStringLiteral("light") },
    { QStringLiteral("Dark"), QStringLiteral("dark") },
};

// Makes one of the two letters at the ends of the slider. They differ only in size, so the
// accessible name says which is which: 11 points gives "Smaller text", 22 gives "Larger text".
QLabel* sizeMark(int points, QWidget* parent)
{
    auto* mark = new QLabel(QStringLiteral("A"), parent);
    QFont font = mark->font();
    font.setPointSize(points);
    mark->setFont(font);
    mark->setAccessibleName(points < 15 ? QStringLiteral("Smaller text") : QStringLiteral("Larger text"));
    return mark;
}

} // namespace

GeneralTab::GeneralTab(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    Settings& settings = services.settings;
    auto* layout = new QVBoxLayout(this);

    // Appearance: one segmented choice.
    auto* appearanceBox = new QGroupBox(QStringLiteral("Appearance"), this);
    auto* appearanceRow = new QHBoxLayout(appearanceBox);
    appearanceRow->setSpacing(0);
    m_appearance = new QButtonGroup(this);
    const QString stored = settings.value(QString(SettingsKey::appearanceMode), QStringLiteral("system")).toString();
    for (const auto& [title, value] : appearanceChoices) {
        auto* button = new SegmentButton(title, appearanceBox);
        button->setProperty("appearanceMode", value);
        button->setAccessibleName(title);
        button->setAccessibleDescription(QStringLiteral("Appearance"));
        m_appearance->addButton(button);
        appearanceRow->addWidget(button);
        // A stored text that is none of the three shows "System", as it behaves.
        button->setChecked(SettingsDisplay::appearanceFor(stored) == SettingsDisplay::appearanceFor(value));
    }
    // Toggled, not clicked: a screen reader's Toggle action checks the button without a click.
    connect(m_appearance, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool checked) {
        // Moving from "System" to "Dark" sends two signals, one for the button that goes off and
        // one for the button that goes on; only the second carries the choice.
        if (!checked)
            return;
        const QString mode = button->property("appearanceMode").toString();
        // A choice equal to the stored value is neither saved nor applied again. The default must
        // match the one used when the buttons were filled: with nothing stored, "system" counts as
        // already chosen.
        if (mode == m_services.settings.value(QString(SettingsKey::appearanceMode), QStringLiteral("system")).toString())
            return;
        m_services.settings.setAppearanceMode(mode);
        if (m_services.applyAppearance)
            m_services.applyAppearance(mode);
    });
    layout->addWidget(appearanceBox);

    // Note text: size, line spacing and what they mean.
    auto* textBox = new QGroupBox(QStringLiteral("Note Text"), this);
    auto* textForm = new QFormLayout(textBox);
    auto* sizeRow = new QHBoxLayout;
    m_textSize = new QSlider(Qt::Horizontal, textBox);
    m_textSize->setRange(static_cast<int>(Settings::minimumNoteTextSize), static_cast<int>(Settings::maximumNoteTextSize));
    m_textSize->setSingleStep(1);
    m_textSize->setPageStep(1);
    // The slider holds whole points, so a stored 13.5 is shown as 13. As valueChanged is not
    // connected yet, the stored fraction survives opening the tab.
    m_textSize->setValue(static_cast<int>(std::trunc(settings.macNoteTextSize())));
    m_textSize->setAccessibleName(QStringLiteral("Text Size"));
    m_textSize->setAccessibleDescription(QStringLiteral("Size of note text in points"));
    sizeRow->addWidget(sizeMark(11, textBox));
    sizeRow->addWidget(m_textSize, 1);
    sizeRow->addWidget(sizeMark(22, textBox));
    textForm->addRow(QStringLiteral("Text Size"), sizeRow);
    textForm->addRow(new ReadingLineSpacingPicker(settings, textBox));
    m_caption = captionLabel(SettingsDisplay::noteTextSizeCaption(settings.macNoteTextSize()), textBox);
    textForm->addRow(m_caption);
    connect(m_textSize, &QSlider::valueChanged, this, [this](int points) {
        m_services.settings.setMacNoteTextSize(points);
        m_caption->setText(SettingsDisplay::noteTextSizeCaption(points));
    });
    // The size changes elsewhere too (View ▸ Bigger Note Text, Ctrl+plus in a note): follow it.
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key != SettingsKey::macNoteTextSize)
            return;
        const double points = m_services.settings.macNoteTextSize();
        // Without the blocker, following a change would write it back: a new size of 13.5 moves
        // the slider to 13, and valueChanged would then store 13 over it. The caption is set by
        // hand below because the blocked signal no longer does it.
        const QSignalBlocker blocker(m_textSize);
        m_textSize->setValue(static_cast<int>(std::trunc(points)));
        m_caption->setText(SettingsDisplay::noteTextSizeCaption(points));
    });
    layout->addWidget(textBox);

    // Desktop search.
    auto* searchBox = new QGroupBox(QStringLiteral("Search"), this);
    auto* searchLayout = new QVBoxLayout(searchBox);
    m_search = new QCheckBox(QStringLiteral("Show notes in desktop search"), searchBox);
    // Set before the connect below, so that opening the tab with the setting off does not call
    // removeSearchItems.
    m_search->setChecked(settings.spotlightIndexingEnabled());
    m_search->setAccessibleName(m_search->text());
    searchLayout->addWidget(m_search);
    connect(m_search, &QCheckBox::toggled, this, [this](bool enabled) {
        m_services.settings.setSpotlightIndexingEnabled(enabled);
        // Switching on adds nothing here: the main window re-indexes when it sees the setting.
        if (!enabled && m_services.removeSearchItems)
            m_services.removeSearchItems();
    });
    layout->addWidget(searchBox);

    // Counts.
    auto* countsBox = new QGroupBox(this);
    auto* countsForm = new QFormLayout(countsBox);
    m_notesCount = new QLabel(countsBox);
    m_passages = new QLabel(countsBox);
    countsForm->addRow(notesCountCaption, m_notesCount);
    countsForm->addRow(passagesCaption, m_passages);
    layout->addWidget(countsBox);
    layout->addStretch(1);

    ModelContext& context = services.context;
    // Inserts, deletions, edits, discarded changes and saves can each alter the counts, so all
    // five signals lead to the same queued recount.
    connect(&context, &ModelContext::recordInserted, this, &GeneralTab::scheduleCountRefresh);
    connect(&context, &ModelContext::recordDeleted, this, &GeneralTab::scheduleCountRefresh);
    connect(&context, &ModelContext::recordChanged, this, &GeneralTab::scheduleCountRefresh);
    connect(&context, &ModelContext::changesDiscarded, this, &GeneralTab::scheduleCountRefresh);
    connect(&context, &ModelContext::didSave, this, &GeneralTab::scheduleCountRefresh);
    // The first count is made directly, so the labels are filled before the tab is seen.
    refreshCounts();
}

// Finds the button by the stored value ("dark"), not by its title ("Dark"), and gives nullptr for
// a value that no button carries.
QAbstractButton* GeneralTab::appearanceButton(const QString& mode) const
{
    for (QAbstractButton* button : m_appearance->buttons())
        if (button->property("appearanceMode").toString() == mode)
            return button;
    return nullptr;
}

void GeneralTab::scheduleCountRefresh()
{
    // An import changes thousands of records at once: count once afterwards.
    if (m_refreshQueued)
        return;
    // Set until the timer fires: of 3000 signals in one go, the first queues a recount and the
    // other 2999 return above.
    m_refreshQueued = true;
    // A delay of 0 runs the count when control is back in the event loop, after the current batch
    // of changes. With `this` as context the call is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before counting, so a change signalled from then on can queue a recount of its
        // own.
        m_refreshQueued = false;
        refreshCounts();
    });
}

void GeneralTab::refreshCounts()
{
    // Both numbers come from this one list, so the passages counted belong to the same notes as
    // the count above them.
    const std::vector<Note*> notes = LibraryActions::activeNotes(m_services.context);
    showLabelledValue(*m_notesCount, notesCountCaption, QString::number(notes.size()));
    showLabelledValue(*m_passages, passagesCaption, QString::number(LibraryActions::indexedPassages(notes)));
}

} // namespace pellora
