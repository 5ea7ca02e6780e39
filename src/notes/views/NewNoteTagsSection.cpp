/*
 * Builds the tag editor of the new-note sheet and keeps it in step with the model. Typing, Return,
 * the plus button, a suggestion row and a chip's remove button call into the model; they do not
 * touch the rows or chips themselves. When the model emits tagsChanged, refresh() reads its state
 * back and rebuilds the suggestion rows and the chips. Each rebuild compares the new list with the
 * one it last showed and leaves the widgets alone when nothing changed. Old rows are deleted
 * later, because a rebuild can start inside the click of one of their own buttons.
 */
#include "notes/views/NewNoteTagsSection.h"

#include "base/LiteralText.h"
#include "base/views/FlowLayout.h"
#include "base/views/SymbolIcon.h"
#include "base/views/WidthCap.h"
#include "notes/NewNoteSheetModel.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

// In pixels, handed to the WidthCap around a chip's text. A tag that is cut can still be read in
// full in the tool tip of its remove button.
constexpr int chipTextMaxWidth = 160;

// A label that keeps to one line and ends in "…" when the width it gets is too small.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
    {
        // Without this QLabel guesses the format, and a tag that looks like markup would be
        // rendered instead of shown as typed.
        setTextFormat(Qt::PlainText);
        // The visible text may be cut, so the accessible name carries the whole of it.
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured from m_full and not from text(): a hint taken from the cut text would shrink
        // with it, and the label could not grow back. It leaves 2 pixels to spare at the hinted
        // width.
        return {fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().height()};
    }
    // One ellipsis wide, so that a layout may squeeze the label below the width of its text.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The text is set here and not in the constructor, so the label is blank until its first
        // resize. Cutting from m_full each time brings characters back when the label widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

// Scales the point size, so the font has to be one that is sized in points. A factor above 1
// enlarges: the suggestion rows use 1.05.
QFont smaller(const QFont& font, double factor)
{
    QFont result = font;
    result.setPointSizeF(font.pointSizeF() * factor);
    return result;
}

} // namespace

// The model is held by reference and not owned, so it has to outlive this widget.
NewNoteTagsSection::NewNoteTagsSection(NewNoteSheetModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Add tag"));
    m_field->setAccessibleName(QStringLiteral("Add tag"));
    // QLineEdit has no signal for gaining focus, so eventFilter() watches the field for it.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_add = new QToolButton(this);
    m_add->setIcon(paletteSymbolIcon(QStringLiteral("plus"), QPalette::ButtonText));
    m_add->setAccessibleName(QStringLiteral("Add Tag"));
    m_add->setToolTip(QStringLiteral("Add Tag"));
    row->addWidget(m_add);
    column->addLayout(row);

    m_suggestions = new QFrame(this);
    // The style sheet selects by this name, which keeps the border and rounding off the dividers,
    // themselves frames inside this one.
    m_suggestions->setObjectName(QStringLiteral("tagSuggestions"));
    m_suggestions->setAccessibleName(QStringLiteral("Tag suggestions"));
    m_suggestions->setStyleSheet(QStringLiteral(
        "#tagSuggestions { background: palette(window); border: 1px solid rgba(128, 128, 128, 77); border-radius: 6px; }"
        "#tagSuggestions QPushButton { border: none; background: rgba(128, 128, 128, 13); padding: 6px 8px;"
        " text-align: left; }"
        "#tagSuggestions QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
    // A soft shadow below the list, which floats over the column.
    auto* shadow = new QGraphicsDropShadowEffect(m_suggestions);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    m_suggestions->setGraphicsEffect(shadow);
    m_suggestionRows = new QVBoxLayout(m_suggestions);
    // One pixel on each side leaves the frame's border uncovered by the rows' own backgrounds.
    m_suggestionRows->setContentsMargins(1, 1, 1, 1);
    m_suggestionRows->setSpacing(0);
    column->addWidget(m_suggestions);

    m_chips = new QWidget(this);
    m_chipFlow = new FlowLayout(6, m_chips);
    m_chipFlow->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_chips);

    connect(m_field, &QLineEdit::textChanged, &m_model, &NewNoteSheetModel::setNewTag);
    // Return does not depend on the state of the plus button, so addTag() is also called while
    // canAddTag() is false.
    connect(m_field, &QLineEdit::returnPressed, &m_model, &NewNoteSheetModel::addTag);
    connect(m_add, &QToolButton::clicked, &m_model, &NewNoteSheetModel::addTag);
    connect(&m_model, &NewNoteSheetModel::tagsChanged, this, &NewNoteTagsSection::refresh);
    // Shows what the model already holds, since no signal has arrived yet.
    refresh();
}

bool NewNoteTagsSection::eventFilter(QObject* watched, QEvent* event)
{
    // The focus change is only reported; the event goes on to the field, which needs it for its
    // cursor.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_model.setTagFieldFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void NewNoteTagsSection::refresh()
{
    // Typing comes back here through the model. Setting an equal text again would move the cursor
    // to the end while the user edits in the middle of a word.
    if (m_field->text() != m_model.newTag())
        m_field->setText(m_model.newTag());
    m_add->setEnabled(m_model.canAddTag());
    rebuildSuggestions();
    rebuildChips();
}

void NewNoteTagsSection::rebuildSuggestions()
{
    const QStringList wanted = m_model.showsTagSuggestions() ? m_model.tagSuggestions() : QStringList();
    // The second test matters on the first call: both lists are empty then, but the frame is not
    // hidden yet, so the code must go on to hide it. isHidden() is used since isVisible() is also
    // false while the sheet itself is not on screen.
    if (wanted == m_shownSuggestions && m_suggestions->isHidden() == wanted.isEmpty())
        return;
    m_shownSuggestions = wanted;
    // Emptied before the buttons go, so that suggestionButtons() does not hand out pointers to
    // widgets awaiting deletion.
    m_suggestionButtons.clear();
    // Later: the button that was pressed may still be in its click.
    while (QLayoutItem* item = m_suggestionRows->takeAt(0)) {
        // Taking an item out of the layout leaves its widget in the frame, so it is hidden at once
        // and deleted when the event loop runs again. Each item here holds a widget, a button or a
        // divider, so widget() is not null.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QString tag = wanted[i];
        // A button reads "&" in its text as a shortcut mark, so the text goes through
        // withoutMnemonic(); the accessible name below takes the tag as it is.
        auto* button = new QPushButton(withoutMnemonic(tag), m_suggestions);
        // The tag symbol in the caption size and the secondary colour, then the tag.
        const int caption = QFontMetrics(smaller(font(), 0.85)).height();
        button->setIcon(paletteSymbolIcon(QStringLiteral("tag"), QPalette::PlaceholderText));
        button->setIconSize(QSize(caption, caption));
        button->setFont(smaller(font(), 1.05));
        button->setAccessibleName(tag);
        button->setAccessibleDescription(QStringLiteral("Adds the tag %1").arg(tag));
        // In a dialog a push button is auto-default, and Return in the field could then press a
        // suggestion.
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The row's text with 6 points above and below; the side column never squeezes it.
        button->setFixedHeight(button->fontMetrics().height() + 12);
        button->setCursor(Qt::PointingHandCursor);
        // The tag is captured by value: the list it comes from is local, and this button's click
        // can lead to a rebuild.
        connect(button, &QPushButton::clicked, &m_model, [this, tag] { m_model.selectTagSuggestion(tag); });
        m_suggestionRows->addWidget(button);
        m_suggestionButtons << button;
        // Dividers go only between rows, so three tags get two. They share the layout with the
        // buttons and are removed by the same loop above, but are not in m_suggestionButtons.
        if (i + 1 < wanted.size()) {
            auto* divider = new QFrame(m_suggestions);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
            m_suggestionRows->addWidget(divider);
        }
    }
    m_suggestions->setVisible(!wanted.isEmpty());
}

void NewNoteTagsSection::rebuildChips()
{
    // A tagsChanged that leaves the chosen tags as they were keeps the chips, and with them any
    // focus on a remove button.
    if (m_shownTags == m_model.tags())
        return;
    m_shownTags = m_model.tags();
    m_removeButtons.clear();
    // Deleted later for the same reason as the suggestion rows: the remove button that was clicked
    // sits inside one of these chips.
    while (QLayoutItem* item = m_chipFlow->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // Runs over the section's own copy, which stays put whatever the model does with its list.
    for (const QString& tag : m_shownTags) {
        auto* chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setStyleSheet(QStringLiteral("#tagChip { background: rgba(128, 128, 128, 46); border-radius: 10px; }"
                                           "#tagChip QToolButton { border: none; background: transparent; }"));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(4);
        // Has no parent of its own; addLayout() below hands it to the chip's layout.
        auto* cap = new WidthCap(chipTextMaxWidth);
        auto* text = new ElidedLabel(tag, chip);
        text->setFont(smaller(font(), 0.9));
        cap->addWidget(text);
        layout->addLayout(cap);
        auto* remove = new QToolButton(chip);
        remove->setIcon(paletteSymbolIcon(QStringLiteral("xmark"), QPalette::WindowText));
        remove->setIconSize(QSize(10, 10));
        remove->setAccessibleName(QStringLiteral("Remove tag ") + tag);
        remove->setToolTip(plainTextToolTip(QStringLiteral("Remove tag ") + tag));
        // Captured by value, because m_shownTags is replaced by the rebuild that the removal can
        // set off.
        connect(remove, &QToolButton::clicked, &m_model, [this, tag] { m_model.removeTag(tag); });
        layout->addWidget(remove);
        m_removeButtons << remove;
        m_chipFlow->addWidget(chip);
    }
    m_chips->setVisible(!m_shownTags.isEmpty());
    // Has the column ask for the size of the chip area again, now that its content differs.
    m_chips->updateGeometry();
}

} // namespace pellora
