/*
 * Shows one note's colour, tags, photos, sub-notes, links and details in a column that is thrown
 * away and built anew at each refresh, so no widget has to be kept in step with the note. build()
 * reads the note and stacks what the section functions return, all of it under m_content. Presses
 * mostly go out through the callbacks in m_actions, which may be unset; the Pinned and Starred
 * boxes write to the note directly. The owner calls refreshSoon() or refresh() after a change. The
 * tag popover hangs on the inspector itself and so outlives the rebuilding.
 */
#include "notes/views/NoteInspector.h"

#include "base/Color.h"
#include "base/LiteralText.h"
#include "base/views/Divider.h"
#include "base/views/LabelledValue.h"
#include "base/views/PaletteRole.h"
#include "base/views/FlowLayout.h"
#include "base/views/SymbolIcon.h"
#include "base/views/WidthCap.h"
#include "notes/NoteMetadataEdits.h"
#include "notes/views/SwatchPress.h"
#include "photos/PendingPhotoList.h"
#include "photos/PhotoImportSelection.h"
#include "photos/views/MacPendingPhotosGrid.h"
#include "photos/views/MacPhotoAttachmentGridView.h"
#include "photos/views/MacPhotoImportButton.h"
#include "store/Note.h"
#include "store/NoteColorPalette.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

// A colour text that cannot be parsed gives yellow (255, 204, 0), so swatches and bars have
// something valid to paint with.
QColor noteColour(const QString& hex)
{
    return Color::fromHex(hex).value_or(QColor(0xff, 0xcc, 0x00));
}

// Small text at 85% of the normal size: 10 pt becomes 8.5 pt. Pass `secondary` as false for text
// that is content rather than a hint, such as a tag or a value; it then keeps the normal text
// colour.
QLabel* captionLabel(const QString& text, QWidget* parent, bool secondary = true)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    // The grey of the palette when painted: a switch between light and dark is followed.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QToolButton* iconButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, parent));
    // Stands in for a missing icon. Any symbol but "plus" gets the ×, so a caller with a third
    // kind of symbol needs its own case here.
    if (button->icon().isNull())
        button->setText(symbol == QLatin1String("plus") ? QStringLiteral("+") : QStringLiteral("×"));
    button->setAccessibleName(name);
    // The name can contain a tag the user typed, so it goes through the plain-text helper rather
    // than being read as markup.
    button->setToolTip(plainTextToolTip(name));
    button->setAutoRaise(true);
    return button;
}

// A section: its title (with an optional button at the trailing edge) over its rows.
QWidget* section(const QString& title, QWidget* parent, QVBoxLayout** rows, QWidget* headerButton = nullptr)
{
    // The box owns the layout that `rows` hands back. The header is its first item, so whatever
    // the caller adds to `rows` lands below the title.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(headline(title, box));
    header->addStretch(1);
    if (headerButton != nullptr) {
        // The button was made before this box existed, with another parent; it now belongs to the
        // section and is deleted with it.
        headerButton->setParent(box);
        header->addWidget(headerButton);
    }
    layout->addLayout(header);
    *rows = layout;
    return box;
}

// A colour circle 28 px across, ringed while it is the note's colour.
class ColourSwatch : public QAbstractButton {
public:
    ColourSwatch(const NoteColor& colour, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_colour(noteColour(colour.hex))
    {
        // Two pixels wider on each side than the circle, which leaves room for the focus ring
        // outside it.
        setFixedSize(32, 32);
        setToolTip(colour.name);
        setAccessibleName(colour.name);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        if (isChecked()) {
            painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
            painter.setBrush(Qt::NoBrush);
            // The 2 px pen is centred on the line: a rectangle from 3 to 29 paints from 2 to 30,
            // flush with the circle's edge.
            painter.drawEllipse(QRectF(3, 3, 26, 26));
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            // Half-pixel offsets put the 1 px pen exactly on the widget's outermost pixels, 0 to
            // 32, clear of the selection ring.
            painter.drawEllipse(QRectF(0.5, 0.5, 31, 31));
        }
    }

private:
    QColor m_colour;
};

// A flat button whose face is a row of widgets (sub-notes, links, the parent).
QPushButton* rowButton(const QString& accessibleName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    // Sub-note rows leave the button's own text empty and lay labels over it, so the name a screen
    // reader announces has to be given separately.
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; }"));
    return button;
}

} // namespace

NoteInspector::NoteInspector(Note& note, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_note(&note)
    , m_actions(std::move(actions))
    , m_layout(new QVBoxLayout(this))
{
    setAccessibleName(QStringLiteral("Note Inspector"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The first build already asks m_actions for the links, so those callbacks must be able to
    // answer during construction.
    build();
}

// Gathers several changes into one rebuild: three calls before control returns to the event loop
// queue one build(). The timer is bound to this object, so nothing runs if the inspector is
// destroyed first.
void NoteInspector::refreshSoon()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so that a change reported during build() can queue another pass
        // instead of being lost.
        m_refreshQueued = false;
        build();
    });
}

// Rebuilds before returning, for callers that need the new widgets at once. A pass queued by
// refreshSoon() is not cancelled and still runs later.
void NoteInspector::refresh()
{
    build();
}

void NoteInspector::build()
{
    if (m_content != nullptr) {
        m_content->hide();
        // The rebuild can be set off by a button inside this very widget, so it must live until
        // that signal has returned. Hiding it first keeps the old and new content from showing
        // together in the meantime.
        m_content->deleteLater();
        m_content = nullptr;
    }
    // With no note, or one that reports itself deleted, the inspector stays empty and m_content
    // stays null.
    if (m_note == nullptr || m_note->isDeleted())
        return;
    Note& note = *m_note;
    // Assigned before any section is made, because the section functions use m_content as the
    // parent of their widgets.
    m_content = new QWidget(this);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(20);
    if (Note* parentNote = note.parentNote()) {
        stack->addWidget(parentLink(*parentNote));
        stack->addWidget(horizontalDivider(m_content));
    }
    stack->addWidget(colourSection(note));
    stack->addWidget(horizontalDivider(m_content));
    stack->addWidget(tagsSection(note));
    stack->addWidget(horizontalDivider(m_content));
    stack->addWidget(photosSection(note));
    stack->addWidget(horizontalDivider(m_content));
    stack->addWidget(subNotesSection(note));
    // An unset callback counts as no links.
    const std::vector<Note*> outgoing = m_actions.outgoingLinks ? m_actions.outgoingLinks() : std::vector<Note*>();
    const std::vector<Note*> incoming = m_actions.linkedFrom ? m_actions.linkedFrom() : std::vector<Note*>();
    // Unlike tags, photos and sub-notes, this section has no "none" line: with both lists empty,
    // it and its divider are left out. One link in either direction is enough to show it.
    if (!outgoing.empty() || !incoming.empty()) {
        stack->addWidget(horizontalDivider(m_content));
        stack->addWidget(linksSection(outgoing, incoming));
    }
    stack->addWidget(horizontalDivider(m_content));
    stack->addWidget(infoSection(note));
    // Takes the leftover height, so the sections stay together at the top.
    stack->addStretch(1);
    m_layout->addWidget(m_content);
    // A child made after its parent is on screen starts hidden.
    m_content->show();
}

QWidget* NoteInspector::parentLink(Note& parentNote)
{
    QPushButton* button = rowButton(QStringLiteral("Parent note: ") + parentNote.displayTitle(), m_content);
    button->setIcon(symbolIcon(QStringLiteral("arrow.turn.up.left"), button));
    // Button text treats "&" as a shortcut marker, so a title such as "R&D" must go through
    // withoutMnemonic().
    button->setText(withoutMnemonic(parentNote.displayTitle()));
    showRoleAs(button, QPalette::ButtonText, QPalette::Link);
    // A new style sheet replaces the one from rowButton() as a whole, which is why the alignment
    // and border rules are repeated here.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 6px;"
                                         " padding: 4px 8px; background: palette(alternate-base); }"));
    // The note can be destroyed while its button is still on screen. The guarded pointer is then
    // null and the click does nothing.
    QPointer<Note> target(&parentNote);
    connect(button, &QPushButton::clicked, this, [this, target] {
        if (target && m_actions.selectNote)
            m_actions.selectNote(*target);
    });
    return button;
}

QWidget* NoteInspector::colourSection(Note& note)
{
    QVBoxLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Color"), m_content, &rows);
    auto* grid = new QWidget(box);
    auto* flow = new FlowLayout(8, grid);
    for (const NoteColor& colour : noteColorPalette()) {
        // The texts are compared exactly. A note colour outside the palette, or one written in a
        // different letter case, leaves all swatches without a ring.
        auto* swatch = new ColourSwatch(colour, note.color() == colour.hex, grid);
        // Copied for the callback, which runs long after the loop variable is gone.
        const QString hex = colour.hex;
        chooseWhenPressed(*swatch, this, [this, hex] {
            if (m_actions.setColor)
                m_actions.setColor(hex);
        });
        flow->addWidget(swatch);
    }
    rows->addWidget(grid);
    return box;
}

QWidget* NoteInspector::tagsSection(Note& note)
{
    QToolButton* add = iconButton(QStringLiteral("plus"), QStringLiteral("Add Tag"), m_content);
    // The button itself is passed along as the anchor that the popover is placed under.
    connect(add, &QToolButton::clicked, this, [this, add] { showTagPopover(add); });
    QVBoxLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Tags"), m_content, &rows, add);
    const QStringList tags = note.tags();
    if (tags.isEmpty()) {
        rows->addWidget(captionLabel(QStringLiteral("No tags"), box));
        return box;
    }
    auto* chips = new QWidget(box);
    auto* flow = new FlowLayout(6, chips);
    for (const QString& tag : tags) {
        auto* chip = new QFrame(chips);
        chip->setObjectName(QStringLiteral("tagChip"));
        // The selector limits the style to the chip. Bare declarations would also apply to the
        // label and the button inside it.
        chip->setStyleSheet(QStringLiteral("#tagChip { background: palette(midlight); border-radius: 10px; }"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        auto* cap = new WidthCap(160);
        // Made empty first: the tag has to be cut using this label's own, smaller font, which is
        // known only once the label exists.
        QLabel* text = captionLabel(QString(), chip, false);
        // A tag wider than 160 px ends in an ellipsis; the tooltip and the accessible name keep it
        // whole. The limit matches the WidthCap above, so change both together.
        text->setText(text->fontMetrics().elidedText(tag, Qt::ElideRight, 160));
        text->setToolTip(plainTextToolTip(tag));
        text->setAccessibleName(tag);
        cap->addWidget(text);
        row->addLayout(cap);
        QToolButton* remove = iconButton(QStringLiteral("xmark"), QStringLiteral("Remove tag ") + tag, chip);
        remove->setIconSize(QSize(10, 10));
        // The whole tag is captured, not the shortened text on the chip, so the callback gets the
        // value the note holds.
        connect(remove, &QToolButton::clicked, this, [this, tag] {
            if (m_actions.removeTag)
                m_actions.removeTag(tag);
        });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    rows->addWidget(chips);
    return box;
}

// Opens the one tag popover, making it on first use. With a null anchor it is shown without being
// moved, so after an earlier opening it keeps its last place.
void NoteInspector::showTagPopover(QWidget* anchor)
{
    if (m_tagPopover == nullptr) {
        // Kept between openings: dismissing keeps the typed text.
        m_tagPopover = new QFrame(this, Qt::Popup);
        m_tagPopover->setAccessibleName(QStringLiteral("Add Tag"));
        m_tagPopover->setFixedWidth(200);
        auto* column = new QVBoxLayout(m_tagPopover);
        column->setSpacing(12);
        column->addWidget(headline(QStringLiteral("Add Tag"), m_tagPopover), 0, Qt::AlignHCenter);
        auto* row = new QHBoxLayout;
        m_tagField = new QLineEdit(m_tagPopover);
        m_tagField->setPlaceholderText(QStringLiteral("Tag name"));
        m_tagField->setAccessibleName(QStringLiteral("Tag name"));
        m_addTag = new QPushButton(QStringLiteral("Add"), m_tagPopover);
        m_addTag->setEnabled(false);
        row->addWidget(m_tagField);
        row->addWidget(m_addTag);
        column->addLayout(row);
        // The same test as in submitTag(). It is needed in both places because Return in the field
        // does not go through the button.
        connect(m_tagField, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_addTag->setEnabled(normalizedTag(text).has_value()); });
        connect(m_tagField, &QLineEdit::returnPressed, this, &NoteInspector::submitTag);
        connect(m_addTag, &QPushButton::clicked, this, &NoteInspector::submitTag);
    }
    if (anchor != nullptr) {
        m_tagPopover->adjustSize();
        // Lines up the right edges, just below the anchor: under a button 24 px wide, the 200 px
        // popover starts at x = 24 - 200 = -176 relative to it.
        m_tagPopover->move(anchor->mapToGlobal(QPoint(anchor->width() - m_tagPopover->width(), anchor->height())));
    }
    m_tagPopover->show();
    m_tagField->setFocus(Qt::PopupFocusReason);
}

void NoteInspector::submitTag()
{
    if (m_tagField == nullptr || !normalizedTag(m_tagField->text()) || !m_actions.addTag)
        return;
    // The callback gets the text as typed, not the normalized form. When it returns false the
    // popover stays open with the text in place, so the user can correct it.
    if (m_actions.addTag(m_tagField->text())) {
        // Clearing also disables the Add button, through textChanged, ready for the next opening.
        m_tagField->clear();
        m_tagPopover->hide();
    }
}

QWidget* NoteInspector::photosSection(Note& note)
{
    QWidget* importButton = nullptr;
    // Without a list of pending photos there is nowhere to put an import, so the header gets no
    // button.
    if (m_actions.pendingPhotos != nullptr) {
        auto* import = new MacPhotoImportButton(*m_actions.pendingPhotos, 10, m_content);
        import->setText(QString());
        import->setIcon(symbolIcon(QStringLiteral("photo.badge.plus"), import));
        if (import->icon().isNull())
            import->setText(QStringLiteral("+"));
        import->setToolTip(QStringLiteral("Add photos"));
        import->setAccessibleName(QStringLiteral("Add Photos"));
        import->setFlat(true);
        importButton = import;
    }
    QVBoxLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Photos"), m_content, &rows, importButton);
    const bool pending = m_actions.pendingPhotos != nullptr && !m_actions.pendingPhotos->isEmpty();
    // Worked out ahead of the rows because a status text also decides whether "No photos" appears.
    const QString importStatus = m_actions.pendingPhotos == nullptr
        ? QString()
        : pendingPhotosStatus(m_actions.pendingPhotos->loadingCount(), m_actions.pendingPhotos->notice());
    // Saved and pending photos are separate grids and can both show: two saved and one pending
    // give a grid of each, saved first. "No photos" needs all three to be absent: saved photos,
    // pending photos and a status text.
    if (!note.photos().empty()) {
        auto* grid = new MacPhotoAttachmentGridView(box);
        grid->setPhotos(note.photos());
        grid->setOnDelete([this](PhotoAttachment& photo) {
            if (m_actions.deletePhoto)
                m_actions.deletePhoto(photo);
        });
        grid->setOnTap([this](PhotoAttachment& photo) {
            if (m_actions.showPhoto)
                m_actions.showPhoto(photo);
        });
        rows->addWidget(grid);
    } else if (!pending && importStatus.isEmpty()) {
        rows->addWidget(captionLabel(QStringLiteral("No photos"), box));
    }
    if (pending)
        rows->addWidget(new MacPendingPhotosGrid(*m_actions.pendingPhotos, box));
    if (!importStatus.isEmpty()) {
        QLabel* status = captionLabel(importStatus, box);
        status->setWordWrap(true);
        status->setAccessibleName(QStringLiteral("Photo import status"));
        rows->addWidget(status);
    }
    return box;
}

QWidget* NoteInspector::subNotesSection(Note& note)
{
    QToolButton* add = iconButton(QStringLiteral("plus"), QStringLiteral("Add Sub-Note"), m_content);
    connect(add, &QToolButton::clicked, this, [this] {
        if (m_actions.createSubNote)
            m_actions.createSubNote();
    });
    QVBoxLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Sub-Notes"), m_content, &rows, add);
    if (note.activeChildCount() < 1) {
        rows->addWidget(captionLabel(QStringLiteral("No sub-notes"), box));
        return box;
    }
    // Taken once, so that all rows measure their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (Note* child : note.activeChildren()) {
        QString title = child->displayTitle();
        if (title.isEmpty())
            title = QStringLiteral("New Note");
        QPushButton* button = rowButton(title, box);
        // The row is laid out on top of the button, as a button's own face has room for one text
        // and not for a bar with two lines.
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        auto* bar = new QFrame(button);
        bar->setFixedSize(3, 24);
        // The colour is parsed and written out again by name(), so the style sheet gets a valid
        // #rrggbb even when the child's stored colour is unreadable.
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(noteColour(child->color()).name()));
        row->addWidget(bar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(button);
        name->setTextFormat(Qt::PlainText);
        // Cut to 190 px for the column only; the button's accessible name holds the full title.
        name->setText(name->fontMetrics().elidedText(title, Qt::ElideRight, 190));
        texts->addWidget(name);
        texts->addWidget(captionLabel(relativeDateText(child->updatedAt(), now), button));
        row->addLayout(texts);
        row->addStretch(1);
        // A push button takes its size from its own text and icon, not from a layout placed inside
        // it. Without this minimum the two lines of text would be clipped.
        button->setMinimumHeight(row->sizeHint().height());
        QPointer<Note> target(child);
        connect(button, &QPushButton::clicked, this, [this, target] {
            if (target && m_actions.selectNote)
                m_actions.selectNote(*target);
        });
        rows->addWidget(button);
    }
    return box;
}

QWidget* NoteInspector::linksSection(const std::vector<Note*>& outgoing, const std::vector<Note*>& incoming)
{
    QVBoxLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Linked Notes"), m_content, &rows);
    // Makes one button for each note in a list; both directions share it and differ in icon,
    // wording and arrow.
    auto addRows = [&](const std::vector<Note*>& notes, const QString& symbol, const QString& direction,
                       QChar arrow) {
        for (Note* linked : notes) {
            QString title = linked->displayTitle();
            if (title.isEmpty())
                title = QStringLiteral("Untitled Note");
            // The accessible name carries the direction in words, as in "Links to Groceries",
            // since the visible text may show it by icon alone.
            QPushButton* button = rowButton(direction + u' ' + title, box);
            button->setIcon(symbolIcon(symbol, button));
            // Without a themed icon an arrow character shows the direction.
            button->setText(withoutMnemonic(button->icon().isNull() ? arrow + u' ' + title : title));
            button->setToolTip(direction + QStringLiteral(" this note"));
            QPointer<Note> target(linked);
            connect(button, &QPushButton::clicked, this, [this, target] {
                if (target && m_actions.selectNote)
                    m_actions.selectNote(*target);
            });
            rows->addWidget(button);
        }
    };
    addRows(outgoing, QStringLiteral("arrow.up.right"), QStringLiteral("Links to"), QChar(0x2197));
    // The lists are not merged: a note found in both gets two rows, one for each direction.
    addRows(incoming, QStringLiteral("arrow.down.left"), QStringLiteral("Linked from"), QChar(0x2199));
    return box;
}

QWidget* NoteInspector::infoSection(Note& note)
{
    QVBoxLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Info"), m_content, &rows);
    // The stretch pushes the value to the trailing edge, so values line up on the right whatever
    // the length of their captions.
    auto addRow = [&](const QString& label, QWidget* value) {
        auto* row = new QHBoxLayout;
        row->addWidget(captionLabel(label, box));
        row->addStretch(1);
        row->addWidget(value);
        rows->addLayout(row);
    };
    auto valueLabel = [&](const QString& text, const QString& name) {
        QLabel* label = captionLabel(QString(), box, false);
        showLabelledValue(*label, name, text);
        return label;
    };
    addRow(QStringLiteral("Type"), valueLabel(noteTypeLabel(note), QStringLiteral("Type")));
    // Takes the setter as a member pointer, so one helper serves both flags. A further flag needs
    // only a setter of the form void(bool) on Note.
    auto flagToggle = [&](const QString& name, bool on, void (Note::*set)(bool)) {
        auto* toggle = new QCheckBox(box);
        toggle->setAccessibleName(name);
        // Set before the signal is connected; the other way round, showing a flag that is already
        // on would write it back to the note.
        toggle->setChecked(on);
        QPointer<Note> target(&note);
        connect(toggle, &QCheckBox::toggled, this, [target, set](bool checked) {
            if (target)
                (target.data()->*set)(checked);
        });
        return toggle;
    };
    addRow(QStringLiteral("Pinned"), flagToggle(QStringLiteral("Pinned"), note.pinned(), &Note::setPinned));
    addRow(QStringLiteral("Starred"), flagToggle(QStringLiteral("Starred"), note.starred(), &Note::setStarred));
    addRow(QStringLiteral("Created"), valueLabel(abbreviatedDateTime(note.createdAt()), QStringLiteral("Created")));
    addRow(QStringLiteral("Modified"), valueLabel(abbreviatedDateTime(note.updatedAt()), QStringLiteral("Modified")));
    // The number of chunks at the time of building. Like the dates above, it stays as it is until
    // the next rebuild.
    addRow(QStringLiteral("Indexed passages"),
           valueLabel(QString::number(note.chunks().size()), QStringLiteral("Indexed passages")));
    return box;
}

} // namespace pellora
