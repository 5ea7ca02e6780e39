/*
 * Builds the Voice tab's four groups and keeps them in step with the services. A user's choice is
 * written straight to the settings, the speech model controls or the voice catalogue. What is
 * shown comes back by two paths: refresh() recomputes the model's status, the action on offer and
 * the test button, while reloadVoices() rebuilds the voice list. The services' signals call the
 * same two methods, so changes made elsewhere appear too. Failures leave through the report
 * callback, which is handed to the download and delete helpers.
 */
#include "integrations/views/VoiceTab.h"

#include "base/Settings.h"
#include "base/views/LabelledValue.h"
#include "base/views/NamedComboBox.h"
#include "base/views/SegmentButton.h"
#include "integrations/SettingsDisplay.h"
#include "integrations/SpeechModelControls.h"
#include "integrations/VoiceCatalog.h"
#include "integrations/views/ModelDownloadActions.h"
#include "integrations/views/PanelStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

VoiceTab::VoiceTab(const SettingsServices& services, std::function<void(const SettingsResult&)> report, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_report(std::move(report))
{
    auto* layout = new QVBoxLayout(this);

    // Voice notes: quick or guided.
    auto* notesBox = new QGroupBox(QStringLiteral("Voice Notes"), this);
    auto* notesForm = new QFormLayout(notesBox);
    auto* styleRow = new QHBoxLayout;
    styleRow->setSpacing(0);
    m_style = new QButtonGroup(this);
    // The title is for display, the second text is what the settings store. The button carries the
    // latter as a property, so the stored value does not depend on the wording.
    for (const auto& [title, value] : { std::pair { QStringLiteral("Quick"), QStringLiteral("quick") },
                                        std::pair { QStringLiteral("Guided"), QStringLiteral("guided") } }) {
        auto* button = new SegmentButton(title, notesBox);
        button->setProperty("voiceNoteStyle", value);
        button->setAccessibleName(title);
        button->setAccessibleDescription(QStringLiteral("Voice note style"));
        // Done before the signal is connected, so showing the stored style does not write it back.
        // A stored value that is neither of the two selects no button here.
        button->setChecked(services.settings.voiceNoteStyle() == value);
        m_style->addButton(button);
        styleRow->addWidget(button);
    }
    // Toggled, not clicked: a screen reader's Toggle action checks the button without a click.
    connect(m_style, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool checked) {
        // Switching in an exclusive group toggles two buttons, the old one off and the new one on;
        // only the second event holds the value to store.
        if (checked)
            m_services.settings.setVoiceNoteStyle(button->property("voiceNoteStyle").toString());
    });
    notesForm->addRow(QStringLiteral("Style"), styleRow);
    notesForm->addRow(captionLabel(QStringLiteral("Quick records one take and saves it as a note. Guided asks for a "
                                                  "title, then the text, then tags and a colour."),
                                   notesBox));
    layout->addWidget(notesBox);

    // The speech model.
    auto* modelBox = new QGroupBox(QStringLiteral("Whisper Model"), this);
    auto* modelForm = new QFormLayout(modelBox);
    auto* statusRow = new QHBoxLayout;
    m_statusIcon = new QLabel(modelBox);
    m_statusBar = new QProgressBar(modelBox);
    // The bar counts in thousandths; refresh() scales the progress fraction to match.
    m_statusBar->setRange(0, 1000);
    m_statusBar->setFixedWidth(80);
    m_statusBar->setTextVisible(false);
    m_statusBar->setAccessibleName(QStringLiteral("Download progress"));
    m_statusText = new QLabel(modelBox);
    m_statusText->setAccessibleName(QStringLiteral("Status"));
    // Icon and bar share the row; refresh() shows the bar during a download and the icon
    // otherwise.
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_statusBar);
    statusRow->addWidget(m_statusText, 1);
    modelForm->addRow(QStringLiteral("Status"), statusRow);
    m_sizePicker = new NamedComboBox(modelBox);
    for (const QString& size : SettingsDisplay::speechModelSizes())
        m_sizePicker->addItem(SettingsDisplay::speechModelSizeTitle(size), size);
    m_sizePicker->setAccessibleName(QStringLiteral("Model Size"));
    // activated comes from a user's choice and not from setCurrentIndex(), so refresh() can set
    // the index without writing to the controls again.
    connect(m_sizePicker, &QComboBox::activated, this, [this](int index) {
        m_services.speechModel.setSelectedModelSize(m_sizePicker->itemData(index).toString());
        // Reads the selection back from the controls, so the picker shows the size they hold, and
        // status and actions are updated for it.
        refresh();
    });
    modelForm->addRow(QStringLiteral("Model Size"), m_sizePicker);
    // Kept as a member because the caption has to be hidden together with its value when there is
    // no downloaded size.
    m_downloadedSizeLabel = new QLabel(QStringLiteral("Downloaded Size"), modelBox);
    m_downloadedSize = new QLabel(modelBox);
    m_downloadedSize->setAccessibleName(QStringLiteral("Downloaded Size"));
    modelForm->addRow(m_downloadedSizeLabel, m_downloadedSize);
    layout->addWidget(modelBox);

    // What can be done with it.
    auto* actionsBox = new QGroupBox(QStringLiteral("Actions"), this);
    auto* actions = new QVBoxLayout(actionsBox);
    m_delete = new QPushButton(QStringLiteral("Delete Whisper Model"), actionsBox);
    m_delete->setAccessibleName(m_delete->text());
    setTone(m_delete, Tone::danger);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // The helper receives the report callback and the title for a failure; the refresh
        // afterwards shows whatever state the attempt left.
        deleteReported(m_services.speechModel, QStringLiteral("Couldn't Delete Whisper Model"), m_report);
        refresh();
    });
    // Delete button, progress block and download button stand for different values of one action,
    // so refresh() shows at most one of them.
    m_progressBlock = new QWidget(actionsBox);
    auto* progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_actionStatus = captionLabel({}, m_progressBlock);
    m_actionStatus->setAccessibleName(QStringLiteral("Download status"));
    m_actionBar = new QProgressBar(m_progressBlock);
    m_actionBar->setRange(0, 1000);
    m_actionBar->setTextVisible(false);
    m_actionBar->setAccessibleName(QStringLiteral("Download progress"));
    progress->addWidget(m_actionStatus);
    progress->addWidget(m_actionBar);
    m_download = new QPushButton(QStringLiteral("Download Whisper Model"), actionsBox);
    m_download->setAccessibleName(m_download->text());
    connect(m_download, &QPushButton::clicked, this, &VoiceTab::downloadModel);
    actions->addWidget(m_delete);
    actions->addWidget(m_progressBlock);
    actions->addWidget(m_download);
    layout->addWidget(actionsBox);

    // The assistant's voice.
    auto* voiceBox = new QGroupBox(QStringLiteral("Agent Voice"), this);
    auto* voiceForm = new QFormLayout(voiceBox);
    m_voicePicker = new NamedComboBox(voiceBox);
    m_voicePicker->setAccessibleName(QStringLiteral("Voice"));
    // Uses activated for the same reason as the size picker: rebuilding the list in reloadVoices()
    // must not overwrite the stored voice.
    connect(m_voicePicker, &QComboBox::activated, this, [this](int index) {
        // "System Default" stores the empty text: the key stays, holding "".
        m_services.settings.setTtsVoiceIdentifier(m_voicePicker->itemData(index).toString());
    });
    voiceForm->addRow(QStringLiteral("Voice"), m_voicePicker);
    m_test = new QPushButton(QStringLiteral("Test Voice"), voiceBox);
    m_test->setAccessibleName(m_test->text());
    m_test->setAccessibleDescription(QStringLiteral("Speaks a sentence in the chosen voice"));
    connect(m_test, &QPushButton::clicked, this, [this] {
        m_services.voices.speak(SettingsDisplay::testSentence);
        // Lets the button go disabled at once if speech has begun; isSpeakingChanged brings a
        // further refresh when that state changes.
        refresh();
    });
    voiceForm->addRow(m_test);
    layout->addWidget(voiceBox);
    layout->addStretch(1);

    connect(&m_services.speechModel, &SpeechModelControls::stateChanged, this, &VoiceTab::refresh);
    connect(&m_services.voices, &VoiceCatalog::isSpeakingChanged, this, &VoiceTab::refresh);
    connect(&m_services.voices, &VoiceCatalog::voicesChanged, this, &VoiceTab::reloadVoices);
    // The connections above cover later changes; these two calls give the widgets their first
    // content.
    reloadVoices();
    refresh();
}

QAbstractButton* VoiceTab::styleButton(const QString& style) const
{
    for (QAbstractButton* button : m_style->buttons())
        if (button->property("voiceNoteStyle").toString() == style)
            return button;
    // No button carries this style, so callers must be ready for null.
    return nullptr;
}

void VoiceTab::reloadVoices()
{
    // The list is rebuilt from nothing, which also drops the current index; it is restored from
    // the settings at the end.
    m_voicePicker->clear();
    m_voicePicker->addItem(QStringLiteral("System Default"), QString());
    for (const VoiceCatalog::Voice& voice : m_services.voices.availableVoices())
        m_voicePicker->addItem(SettingsDisplay::voiceTitle(voice), voice.identifier);
    // A stored voice that no longer exists is spoken with the default, and shown so.
    const int stored = m_voicePicker->findData(m_services.settings.ttsVoiceIdentifier());
    // findData() gives -1 for a voice that is not listed, which becomes index 0, the default
    // entry. The setting itself is left alone, so if the voice returns, the next reload selects it
    // again.
    m_voicePicker->setCurrentIndex(stored < 0 ? 0 : stored);
}

// Derives the whole display from the current state of the services and writes nothing back to
// them, so it may be called at any time and repeatedly.
void VoiceTab::refresh()
{
    const SettingsDisplay::SpeechModel display = SettingsDisplay::speechModel(m_services.speechModel);
    using Status = SettingsDisplay::SpeechModel::Status;
    using Action = SettingsDisplay::SpeechModel::Action;
    // Bounded before scaling, so out-of-range input stays on the bar: 0.4567 gives 456, as the
    // cast cuts off the fraction, and 1.2 gives 1000.
    const int progress = static_cast<int>(qBound(0.0, display.progress, 1.0) * 1000);

    m_statusBar->setVisible(display.status == Status::downloading);
    m_statusIcon->setVisible(display.status != Status::downloading);
    m_statusBar->setValue(progress);
    if (display.status == Status::downloading) {
        showLabelledValue(*m_statusText, QStringLiteral("Status"), display.percent);
        setTone(m_statusText, Tone::primary);
    } else {
        // Any status other than ready and downloading is shown as the model not being present.
        showModelPresence(m_statusIcon, m_statusText, display.status == Status::ready, QStringLiteral("Ready"));
    }
    // A selected size missing from the picker gives -1, which qMax turns into the first entry
    // instead of an empty picker.
    m_sizePicker->setCurrentIndex(qMax(0, m_sizePicker->findData(m_services.speechModel.selectedModelSize())));
    m_sizePicker->setEnabled(display.sizePickerEnabled);
    m_downloadedSizeLabel->setVisible(display.downloadedSize.has_value());
    m_downloadedSize->setVisible(display.downloadedSize.has_value());
    // Without a size the row is hidden, and the text is emptied so no old value lingers in it.
    showLabelledValue(*m_downloadedSize, QStringLiteral("Downloaded Size"), display.downloadedSize.value_or(QString()));

    m_delete->setVisible(display.action == Action::deleteModel);
    m_progressBlock->setVisible(display.action == Action::progress);
    // Text and bar are updated even while their block is hidden, so they are current when it
    // appears.
    m_actionStatus->setText(display.statusMessage);
    m_actionBar->setValue(progress);
    m_download->setVisible(display.action == Action::download);

    // Blocks a second test while something is being spoken.
    m_test->setEnabled(!m_services.voices.isSpeaking());
}

void VoiceTab::downloadModel()
{
    // The callback lets the helper have the tab redrawn, in addition to the refreshes that
    // stateChanged brings.
    startReportedDownload(m_services.speechModel, this, m_report, [this] { refresh(); });
}

} // namespace pellora
