#include "richtext/views/RichTextView.h"

#include "richtext/CheckboxAttributes.h"
#include "richtext/NoteTextSize.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/ImageAttachments.h"
#include "richtext/editing/PastedContent.h"
#include "richtext/editing/PastedHtmlBounds.h"
#include "richtext/editing/UnrecordedChange.h"
#include "richtext/views/CharacterHitTest.h"
#include "richtext/views/DocumentLayoutPacer.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>

namespace pellora {

namespace {

AttributedText oneImage(const TextAttachment& attachment)
{
    TextAttributes attributes;
    attributes.attachment = attachment;
    return AttributedText(QString(QChar(0xFFFC)), attributes);
}

// Raw image bytes on the clipboard: PNG first, then TIFF, then whatever image Qt can give.
std::optional<QByteArray> clipboardImageBytes(const QMimeData& source)
{
    for (const char* type : {"image/png", "image/tiff"}) {
        const QByteArray bytes = source.data(QString::fromLatin1(type));
        if (!bytes.isEmpty())
            return bytes;
    }
    if (source.hasImage()) {
        const QImage image = qvariant_cast<QImage>(source.imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            return bytes;
    }
    return std::nullopt;
}

} // namespace

RichTextView::RichTextView(QWidget* parent) : QTextEdit(parent), m_document(new BodyTextDocument(this))
{
    new DocumentLayoutPacer(*m_document, m_document);
    applyTextInset(*m_document);
    setDocument(m_document);
    setAcceptRichText(true);
    setTabChangesFocus(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextView::refreshTypingFormat);
    refreshTypingFormat(); // an empty text types in the body font too
}

void RichTextView::adoptDocument(BodyTextDocument* document)
{
    if (document == m_document)
        return;
    BodyTextDocument* previous = m_document;
    document->setParent(this);
    document->setDefaultFont(previous->defaultFont());
    applyTextInset(*document);
    // Below what is shown, a large body is laid out a slice per turn rather than Qt's steps.
    new DocumentLayoutPacer(*document, document);
    m_document = document;
    setDocument(document);
    delete previous;
    refreshTypingFormat();
    emit documentReplaced();
}

BodyTextDocument* RichTextView::releaseDocument()
{
    BodyTextDocument* released = m_document;
    setExtraSelections({});
    m_document = new BodyTextDocument(this);
    setDocument(m_document);
    // What only this thread may hold goes here: the pacing of its layout and its drawn images.
    qDeleteAll(released->findChildren<DocumentLayoutPacer*>(QString(), Qt::FindDirectChildrenOnly));
    released->dropDecodedImages();
    released->setParent(nullptr);
    return released;
}

void RichTextView::applyTextInset(QTextDocument& document)
{
    QTextFrameFormat inset = document.rootFrame()->frameFormat();
    if (inset.leftMargin() == 8 && inset.rightMargin() == 8 && inset.topMargin() == 12 && inset.bottomMargin() == 12)
        return;
    inset.setLeftMargin(8);
    inset.setRightMargin(8);
    inset.setTopMargin(12);
    inset.setBottomMargin(12);
    changeWithoutUndoStep(document, [&document, &inset] { document.rootFrame()->setFrameFormat(inset); });
}

BridgeOptions RichTextView::bridgeOptions() const
{
    BridgeOptions options;
    options.linkColor = palette().color(QPalette::Link);
    options.lineSpacingFactor = m_lineSpacingFactor;
    options.noteTextSize = currentNoteTextSize();
    return options;
}

void RichTextView::insertAttributedContent(const AttributedText& content)
{
    QTextCursor cursor = textCursor();
    insertBody(cursor, content, bridgeOptions());
    setTextCursor(cursor);
}

int RichTextView::characterIndexAt(const QPoint& point) const
{
    return characterIndexAtPoint(*this, point);
}

bool RichTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (const QKeySequence::StandardKey claimed : m_claimedKeys) {
            if (key->matches(claimed)) {
                event->accept(); // comes back as a key press
                return true;
            }
        }
    }
    return QTextEdit::event(event);
}

void RichTextView::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty())
        refreshTypingFormat(); // a cursor set where it stood has forgotten it
    const int caret = textCursor().position(); // a number: a cursor would move with the typing
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool endsWord = !textCursor().hasSelection() && modifiers == Qt::NoModifier
                          && (event->text() == QLatin1String(" ") || event->key() == Qt::Key_Return
                              || event->key() == Qt::Key_Enter);
    const int length = document()->characterCount();
    if (m_keyInterceptor && m_keyInterceptor(event))
        event->accept();
    else
        QTextEdit::keyPressEvent(event);
    if (endsWord && document()->characterCount() > length)
        emit wordEnded(caret);
}

void RichTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty())
        refreshTypingFormat();
    QTextEdit::inputMethodEvent(event);
}

void RichTextView::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->position().toPoint();
    m_pressedLink = event->button() == Qt::LeftButton ? anchorAt(m_pressPoint) : QString();
    QTextEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int index = characterIndexAt(m_pressPoint);
    if (index < 0)
        return;
    if (const std::optional<CheckboxHit> box = checkboxAtDocumentIndex(*document(), index))
        emit checkboxClicked(box->id, box->state ? !*box->state : true);
}

void RichTextView::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void RichTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !m_pressedLink.isEmpty()
        && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance()
        && anchorAt(point) == m_pressedLink)
        emit linkClicked(m_pressedLink);
    m_pressedLink.clear();
}

void RichTextView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(event->pos() + offset);
    if (menu == nullptr)
        return;
    // From the keyboard (the Menu key) the menu is about the caret's place.
    const int position = event->reason() == QContextMenuEvent::Keyboard ? textCursor().position()
                                                                        : cursorForPosition(event->pos()).position();
    if (m_contextMenuExtender)
        m_contextMenuExtender(*menu, position);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void RichTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    emit viewportResized();
}

bool RichTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasFormat(bodyClipboardMimeType()) || source->hasHtml() || source->hasImage()
           || source->hasFormat(QStringLiteral("image/png")) || source->hasFormat(QStringLiteral("image/tiff"))
           || source->hasText();
}

void RichTextView::insertFromMimeData(const QMimeData* source)
{
    std::optional<AttributedText> content;
    std::optional<QString> plain;
    if (source->hasFormat(bodyClipboardMimeType()))
        content = decodeBodyFromClipboard(source->data(bodyClipboardMimeType()));
    if (!content && source->hasHtml()) {
        const QString html = source->html();
        content = attributedTextFromHtml(html);
        if (!content) // beyond what the editor reads as formatted text
            plain = source->hasText() ? source->text() : textOfHtml(html);
    }
    if (!content && !plain) {
        if (const std::optional<QByteArray> bytes = clipboardImageBytes(*source)) {
            if (const std::optional<TextAttachment> attachment = pastedImageAttachment(*bytes))
                content = oneImage(*attachment);
        }
    }
    if (!content && !plain && source->hasText())
        plain = source->text();
    if (!content && plain) {
        refreshTypingFormat();
        QTextCharFormat typing = typingFormat(textCursor().charFormat());
        content = AttributedText(*plain, attributesFromFormat(typing));
    }
    if (!content)
        return;

    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    insertBody(cursor, *content, bridgeOptions());
    const int caret = cursor.position();
    cleanUpPastedText(*document(), bridgeOptions());
    cursor.endEditBlock();
    cursor.setPosition(std::min(caret, documentLength(*document())));
    setTextCursor(cursor);
    // What is typed next is plain label-coloured text.
    QTextCharFormat typing = typingFormat(cursor.charFormat());
    typing.clearForeground();
    typing.clearBackground();
    setCurrentCharFormat(typing);
    emit pasted();
}

QMimeData* RichTextView::createMimeDataFromSelection() const
{
    // A plain QMimeData: Qt's own one lists a fixed set of formats and would hide ours.
    auto* mime = new QMimeData;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return mime;
    const QTextDocumentFragment selection = cursor.selection();
    QString plain = selection.toPlainText();
    plain.remove(QChar(0xFFFC));
    mime->setText(plain);
    mime->setHtml(selection.toHtml());
    QTextDocument copy;
    QTextCursor into(&copy);
    into.insertFragment(selection);
    if (const std::optional<QByteArray> bytes = encodeBodyForClipboard(readBody(copy)))
        mime->setData(bodyClipboardMimeType(), *bytes);
    return mime;
}

TextFont RichTextView::fontAroundCaret() const
{
    return fontAround(*document(), textCursor().position()).value_or(TextFont::system(currentNoteTextSize()));
}

void RichTextView::refreshTypingFormat()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return;
    const QTextCharFormat format = cursor.charFormat();
    const bool fontless = !attributesFromFormat(format).font;
    if (!hasCheckboxOrImage(format) && !fontless)
        return;
    QTextCharFormat typing = typingFormat(format);
    if (fontless) {
        // Next to an image, or in text without a font: what is typed takes the font round it.
        TextAttributes font;
        font.font = fontAroundCaret();
        typing.merge(formatFromAttributes(font));
    }
    setCurrentCharFormat(typing);
}

} // namespace pellora
