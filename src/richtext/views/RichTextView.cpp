/*
 * Turns the raw input of a text widget into edits and signals of a note body. Keys go to an
 * interceptor before Qt, clicks are checked against checkboxes and links, and a paste is read from
 * the richest kind of data that can be used. Pasted content goes in through insertPasted, at once
 * or after a worker has prepared an image. The typing format is refreshed when the caret moves and
 * before typed input, so that typed text does not carry on a checkbox or an image. The document
 * can be swapped or given up as a whole.
 */
#include "richtext/views/RichTextView.h"

#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "base/views/WindowModal.h"
#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/NoteTextSize.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/ImageAttachments.h"
#include "richtext/editing/PastedContent.h"
#include "richtext/editing/PastedHtmlBounds.h"
#include "richtext/editing/UnrecordedChange.h"
#include "richtext/views/CharacterHitTest.h"
#include "richtext/editing/BodyDocumentLayout.h"
#include "richtext/views/BodyLayoutFiller.h"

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
#include <QPointer>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QThreadPool>

namespace pellora {

namespace {

AttributedText oneImage(const TextAttachment& attachment)
{
    TextAttributes attributes;
    attributes.attachment = attachment;
    // U+FFFC is the Unicode object replacement character; this one character holds the
    // attachment's place in the text.
    return AttributedText(QString(QChar(0xFFFC)), attributes);
}

// Image bytes on the clipboard: PNG first, then TIFF (kept as they are), then another image type
// a desktop program offers (to be decoded and encoded anew), then an image this process put there.
struct ClipboardImage {
    QByteArray bytes;
    bool keptAsIs = true;
};

std::optional<ClipboardImage> clipboardImage(const QMimeData& source)
{
    for (const char* type : {"image/png", "image/tiff"}) {
        const QByteArray bytes = source.data(QString::fromLatin1(type));
        if (!bytes.isEmpty())
            return ClipboardImage{bytes, true};
    }
    // Read as bytes, not through QMimeData::imageData, which decodes them whole here, whatever
    // their size.
    for (const QString& type : source.formats()) {
        if (!type.startsWith(QLatin1String("image/")))
            continue;
        const QByteArray bytes = source.data(type);
        if (!bytes.isEmpty())
            return ClipboardImage{bytes, false};
    }
    // Reached only when no image type gave any bytes. The image is written out as PNG, so the
    // caller gets encoded bytes here too; a null image or a failed save gives nothing.
    if (source.hasImage()) {
        const QImage image = qvariant_cast<QImage>(source.imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            return ClipboardImage{bytes, true};
    }
    return std::nullopt;
}

// Typing costs what it changes, not what follows it; what is not shown is laid out a slice per
// turn.
void layOutAsABody(QTextDocument& document, QAbstractScrollArea& view)
{
    // A document written on a worker comes with its layout.
    auto* layout = document.findChild<BodyDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly);
    // A layout found among the children is used only if it is also the one the document has set.
    // The filler has to work on the layout that draws the text.
    if (layout == nullptr || document.documentLayout() != layout) {
        layout = new BodyDocumentLayout(&document);
        document.setDocumentLayout(layout);
    }
    new BodyLayoutFiller(*layout, view);
}

} // namespace

RichTextView::RichTextView(QWidget* parent) : QTextEdit(parent), m_document(new BodyTextDocument(this))
{
    // The inset and the layout are in place before setDocument, so the view starts with this
    // layout and not with Qt's own.
    applyTextInset(*m_document);
    layOutAsABody(*m_document, *this);
    setDocument(m_document);
    setAcceptRichText(true);
    setTabChangesFocus(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and the pointer would not
    // change over a link.
    viewport()->setMouseTracking(true);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextView::refreshTypingFormat);
    refreshTypingFormat(); // an empty text types in the body font too
}

void RichTextView::adoptDocument(BodyTextDocument* document)
{
    // Adopting the document already shown must stop here, or the delete below would free the one
    // in use.
    if (document == m_document)
        return;
    BodyTextDocument* previous = m_document;
    document->setParent(this);
    document->setDefaultFont(previous->defaultFont());
    applyTextInset(*document);
    layOutAsABody(*document, *this);
    m_document = document;
    setDocument(document);
    // Only now does the view no longer show the old document, so it can go. The signal comes after
    // this, so a listener that asks for document() gets the new one.
    delete previous;
    refreshTypingFormat();
    emit documentReplaced();
}

BodyTextDocument* RichTextView::releaseDocument()
{
    BodyTextDocument* released = m_document;
    // Extra selections hold cursors into the old document, so they are cleared before it is handed
    // over.
    setExtraSelections({});
    m_document = new BodyTextDocument(this);
    setDocument(m_document);
    // What only this thread may hold goes here: the filling of its layout and its drawn images.
    if (auto* layout = released->findChild<BodyDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly))
        qDeleteAll(layout->findChildren<BodyLayoutFiller*>(QString(), Qt::FindDirectChildrenOnly));
    released->dropDecodedImages();
    // Qt does not move an object that has a parent to another thread. Without one the document
    // belongs to the caller alone.
    released->setParent(nullptr);
    return released;
}

void RichTextView::applyTextInset(QTextDocument& document)
{
    QTextFrameFormat inset = document.rootFrame()->frameFormat();
    // A document that already has these margins is left untouched, which spares it a change and a
    // new layout.
    if (inset.leftMargin() == 8 && inset.rightMargin() == 8 && inset.topMargin() == 12 && inset.bottomMargin() == 12)
        return;
    inset.setLeftMargin(8);
    inset.setRightMargin(8);
    inset.setTopMargin(12);
    inset.setBottomMargin(12);
    changeWithoutUndoStep(document, [&document, &inset] { document.rootFrame()->setFrameFormat(inset); });
}

// Put together anew at each call, so a change of palette, line spacing or note text size holds for
// the next write. Text already in the document is not touched by it.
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
    // textCursor() gave a copy, and insertBody moved only that; setting it is what moves the
    // visible caret.
    setTextCursor(cursor);
}

int RichTextView::characterIndexAt(const QPoint& point) const
{
    return characterIndexAtPoint(*this, point);
}

bool RichTextView::event(QEvent* event)
{
    // Qt sends ShortcutOverride before it tries the shortcuts of the window. Accepting it makes
    // the key arrive as an ordinary key press, where the interceptor sees it.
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
    // Shift and the keypad flag are left out of the test, so Shift+Return and the keypad's Enter
    // end a word too. With Ctrl or Alt held they do not.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool endsWord = !textCursor().hasSelection() && modifiers == Qt::NoModifier
                          && (event->text() == QLatin1String(" ") || event->key() == Qt::Key_Return
                              || event->key() == Qt::Key_Enter);
    // A word counts as ended only if the text has grown after the key, so a Return that merely
    // ends a list sends no signal. With "hello" the count is 6, the closing separator included; a
    // space typed at its end makes it 7, and wordEnded(5) is sent.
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
    // Composed text arrives here and not as key presses, so the typing format needs its refresh
    // here as well.
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty())
        refreshTypingFormat();
    QTextEdit::inputMethodEvent(event);
}

void RichTextView::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->position().toPoint();
    // The link is only remembered at the press and reported at the release, so a drag that begins
    // on a link can still select text. Another button leaves it empty, and its release reports
    // nothing.
    m_pressedLink = event->button() == Qt::LeftButton ? anchorAt(m_pressPoint) : QString();
    QTextEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int index = characterIndexAt(m_pressPoint);
    if (index < 0)
        return;
    // The box is not changed here; the signal carries the state wanted. A ticked box asks for
    // false, an unticked one for true, and a box without a known state for true.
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
    // The release must be near the press and over the same link. With a drag distance of 10, a
    // move of 4 across and 3 down (7 in all) still counts as a click, while 6 and 4 (10 in all)
    // does not.
    if (event->button() == Qt::LeftButton && !m_pressedLink.isEmpty()
        && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance()
        && anchorAt(point) == m_pressedLink)
        emit linkClicked(m_pressedLink);
    m_pressedLink.clear();
}

void RichTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard menu wants a place in the document, but the event gives one in the viewport, so
    // the scrolled distance is added: y 50 in a view scrolled by 300 becomes 350.
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(event->pos() + offset);
    if (menu == nullptr)
        return;
    // From the keyboard (the Menu key) the menu is about the caret's place.
    const int position = event->reason() == QContextMenuEvent::Keyboard ? textCursor().position()
                                                                        : cursorForPosition(event->pos()).position();
    if (m_contextMenuExtender)
        m_contextMenuExtender(*menu, position);
    // popup() returns at once, so the menu has to outlive this method and free itself when closed.
    // Its actions may therefore run after the text has changed.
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

// Tries our own body type, then HTML, then an image, then plain text. A kind that cannot be read
// leaves both `content` and `plain` empty, and the next one gets its turn.
void RichTextView::insertFromMimeData(const QMimeData* source)
{
    std::optional<AttributedText> content;
    std::optional<QString> plain;
    QString leftOut; // what the paste left out, told once the rest is in
    if (source->hasFormat(bodyClipboardMimeType()))
        content = decodeBodyFromClipboard(source->data(bodyClipboardMimeType()));
    if (!content && source->hasHtml()) {
        const QString html = source->html();
        PastedImagesLeftOut images;
        content = attributedTextFromHtml(html, &images);
        if (content) {
            leftOut = leftOutImagesSentence(images);
        } else { // beyond what the editor reads as formatted text
            // The text the other program offers is preferred to text taken out of its HTML.
            // Setting `plain` also skips the image step, so a picture offered beside the HTML does
            // not take the place of the text.
            plain = source->hasText() ? source->text() : textOfHtml(html);
            leftOut = pastedAsPlainTextSentence();
        }
    }
    if (!content && !plain) {
        if (std::optional<ClipboardImage> image = clipboardImage(*source)) {
            // Its header only, here: an image beyond the bound is refused before any decoding.
            ImageReadFailure failure;
            if (std::optional<TextAttachment> attachment = pastedImageAttachment(image->bytes, &failure)) {
                // The worker gets its own copy of the bytes, since the clipboard data need not
                // outlive this call. Returning early loses no notice: `leftOut` is still empty
                // here, as an HTML paste sets `content` or `plain`.
                if (!image->keptAsIs) {
                    pasteImageLater([bytes = image->bytes]() -> std::optional<TextAttachment> {
                        const std::optional<QImage> decoded = readImageData(bytes, ImageReadSize{int(kMaxImageWidth), 0});
                        if (!decoded)
                            return std::nullopt;
                        return makeImageAttachment(*decoded);
                    });
                    return;
                }
                // The bytes could be kept, but a wide image is made smaller first, and that is
                // done on the worker too.
                if (isWiderThanShown(attachment->contents)) {
                    pasteImageLater([attachment = std::move(*attachment)]() mutable -> std::optional<TextAttachment> {
                        shrinkWideAttachment(attachment);
                        return attachment;
                    });
                    return;
                }
                content = oneImage(*attachment);
            } else if (failure.kind == ImageReadFailure::Kind::tooLarge) {
                // Only an image that is too large ends the paste with a message. One that fails
                // for another reason falls through, so text offered along with it can still go in.
                tellLeftOut(tr("Image Not Pasted"), imageNotAddedSentence(tr("The pasted image"), failure));
                return;
            }
        }
    }
    if (!content && !plain && source->hasText())
        plain = source->text();
    if (!content && plain) {
        refreshTypingFormat();
        // Plain text takes the attributes typing would have at the caret. The refresh above comes
        // first, so a caret next to a checkbox or an image does not pass that on.
        QTextCharFormat typing = typingFormat(textCursor().charFormat());
        content = AttributedText(*plain, attributesFromFormat(typing));
    }
    if (content)
        insertPasted(*content);
    if (!leftOut.isEmpty())
        tellLeftOut(tr("Not Everything Was Pasted"), leftOut);
}

void RichTextView::insertPasted(const AttributedText& content)
{
    QTextCursor cursor = textCursor();
    // The insertion and the clean-up share one edit block, so a single Undo takes back both.
    cursor.beginEditBlock();
    insertBody(cursor, content, bridgeOptions());
    // Kept as a number, because the clean-up may edit the text around the cursor. If the text ends
    // up shorter than that, the caret goes to its end: 120 in a text of 115 becomes 115.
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

void RichTextView::pasteImageLater(std::function<std::optional<TextAttachment>()> prepare)
{
    // Decoded on a worker: a camera-sized image takes a moment. It goes in at the caret once
    // ready, unless another document is shown by then.
    const QPointer<QTextDocument> into(document());
    ++m_pendingImagePastes;
    whenFinished(this, runOnPool(*QThreadPool::globalInstance(), std::move(prepare)),
                 [this, into](const QFuture<std::optional<TextAttachment>>& done) {
                     // Counted down before the tests, so an image that failed or is dropped does
                     // not stay counted as pending.
                     --m_pendingImagePastes;
                     // The QPointer is null once its document is deleted, so a new document at the
                     // same address is not taken for the old one. An image that is not inserted is
                     // dropped without a message.
                     if (done.resultCount() > 0 && done.resultAt(0) && into == document())
                         insertPasted(oneImage(*done.resultAt(0)));
                 });
}

void RichTextView::tellLeftOut(const QString& title, const QString& sentence)
{
    showMessage(this, QMessageBox::Information, title, sentence);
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
    // The object replacement character only holds the place of an embedded object and means
    // nothing in plain text.
    plain.remove(QChar(0xFFFC));
    mime->setText(plain);
    mime->setHtml(selection.toHtml());
    // readBody reads a whole document, so the selection is copied into one of its own. If the
    // encoding gives nothing, plain text and HTML are still on offer.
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
    // With a selection, setCurrentCharFormat would reformat the selected text and not just set
    // what is typed next.
    if (cursor.hasSelection())
        return;
    const QTextCharFormat format = cursor.charFormat();
    const bool fontless = !attributesFromFormat(format).font;
    // A format with a font and without checkbox or image is fit for typing as it is. Leaving it
    // alone also keeps a style switched on for the next letter.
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
