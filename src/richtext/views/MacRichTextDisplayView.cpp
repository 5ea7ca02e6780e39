/*
 * Shows an attributed text read-only at its full height and turns plain clicks into opened links
 * or signals. setAttributedString writes a new document, swaps it in and calls updateGeometry, so
 * that the host's layout asks sizeHint and heightForWidth again; both measure the document now in
 * m_document. A click on a checkbox is just reported: the box changes on screen when the host sets
 * a new text.
 */
#include "richtext/views/MacRichTextDisplayView.h"

#include "richtext/NoteTextSize.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/PastedContent.h"
#include "richtext/views/CharacterHitTest.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QTextBlock>

#include <cmath>

namespace pellora {

namespace {
constexpr int kVerticalInset = 4;
}

MacRichTextDisplayView::MacRichTextDisplayView(QWidget* parent)
    : QTextEdit(parent), m_document(new BodyTextDocument(this))
{
    setDocument(m_document);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
                            | Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QFont font = this->font();
    font.setPointSizeF(currentNoteTextSize());
    setFont(font);
    m_document->setDefaultFont(font);
    m_document->setDocumentMargin(0);
    // These margins lie outside the document, so heightForWidth has to add them to the height it
    // measures.
    setViewportMargins(0, kVerticalInset, 0, kVerticalInset);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(tr("Note body"));
    setAccessibleDescription(tr("The text of a deleted note. It can be read and copied but not changed."));
}

void MacRichTextDisplayView::setAttributedString(const AttributedText& text)
{
    m_text = text;
    BridgeOptions options;
    options.linkColor = palette().color(QPalette::Link);
    options.noteTextSize = currentNoteTextSize();
    // Written into a document no view watches, then shown: many times quicker for a long body.
    auto* fresh = new BodyTextDocument(this);
    // The constructor set font and margin on the first document alone; each new one takes them
    // from the one it replaces.
    fresh->setDefaultFont(m_document->defaultFont());
    fresh->setDocumentMargin(m_document->documentMargin());
    writeBody(*fresh, text.isEmpty() ? text : displayedBody(text), options);
    // The view moves to the new document before the old one is deleted, so it never points at
    // freed memory.
    BodyTextDocument* previous = m_document;
    m_document = fresh;
    setDocument(fresh);
    delete previous;
    updateGeometry();
}

int MacRichTextDisplayView::heightForWidth(int width) const
{
    if (width <= 0)
        return -1;
    // An empty body takes just the two insets, 8 pixels, and not the height of a blank line.
    if (m_document->isEmpty())
        return 2 * kVerticalInset;
    QTextDocument* document = m_document;
    // Lays the shown document out at the asked width, then puts its own width back. A height of
    // 100.2 is rounded up to 101, which gives 109 with the insets.
    const qreal previous = document->textWidth();
    document->setTextWidth(width);
    const int height = int(std::ceil(document->documentLayout()->documentSize().height()));
    document->setTextWidth(previous);
    return height + 2 * kVerticalInset;
}

QSize MacRichTextDisplayView::sizeHint() const
{
    const int width = std::max(1, this->width());
    return QSize(width, std::max(2 * kVerticalInset, heightForWidth(width)));
}

void MacRichTextDisplayView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The height depends on the width, so a new width makes the layout ask again.
    updateGeometry();
}

int MacRichTextDisplayView::characterIndexAt(const QPoint& point) const
{
    return characterIndexAtPoint(*this, point);
}

void MacRichTextDisplayView::mouseReleaseEvent(QMouseEvent* event)
{
    // Link and selection are read before the base class handles the release, which may change the
    // selection; a drag that selected text must not count as a click.
    const QPoint point = event->position().toPoint();
    const QString link = anchorAt(point);
    const bool plainClick = event->button() == Qt::LeftButton && !textCursor().hasSelection();
    QTextEdit::mouseReleaseEvent(event);
    if (!plainClick)
        return;
    if (!link.isEmpty()) {
        openBodyLink(link, [this](const QString& noteId) { emit noteLinkClicked(noteId); });
        return;
    }
    const int index = characterIndexAt(point);
    if (index < 0)
        return;
    // A box without a known state is reported as turned on.
    if (const std::optional<CheckboxHit> box = checkboxAtDocumentIndex(*m_document, index))
        emit checkboxToggled(box->id, box->state ? !*box->state : true);
}

} // namespace pellora
