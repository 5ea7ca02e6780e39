/*
 * Joins a text view, a find bar and, where a service is installed, spelling marks into one editor,
 * and carries bodies between attributed text and the view's document. Keys pass through handleKey,
 * which does Return, indents and find itself; other changes are noticed through the signals of the
 * document and the cursor. While m_updating is set, text and cursor changes are not reported as
 * the user's, and finishOwnEdit afterwards sends the reports for an edit the editor made.
 * m_cachedText holds the body last read or set and is dropped at each change of the contents.
 * After showBodyPending, keys and images are refused until setAttributedText brings the body.
 */
#include "richtext/views/MacRichTextEditor.h"

#include "base/DeleteOnPool.h"

#include "richtext/NoteTextSize.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/EditorState.h"
#include "richtext/editing/ImageAttachments.h"
#include "richtext/editing/ReturnKeyRule.h"
#include "richtext/views/EditorFind.h"
#include "richtext/views/EditorFindBar.h"
#include "richtext/spelling/SpellCheckService.h"
#include "richtext/views/SpellMarks.h"
#include "richtext/views/MacRichTextEditorController.h"
#include "richtext/views/RichTextView.h"

#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QAccessible>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pellora {

namespace {

// Forgets the body read out last. A large one's runs (hundreds of thousands in a formatted note
// of megabytes) are freed on a worker: freeing them here held up the first key typed.
void forgetReadText(std::optional<AttributedText>& text)
{
    if (!text)
        return;
    if (text->runs().size() < 10'000) {
        text.reset();
        return;
    }
    releaseOnPool(std::move(*text));
    // A moved-from value still counts as present, so the optional has to be emptied for the next
    // read to go to the document.
    text.reset();
}

// Shared by the constructor and setAttributedText, which puts it back after the loading text.
QString bodyDescription()
{
    return MacRichTextEditor::tr("The text of the note. Return continues a list, Tab indents.");
}

QColor highlightColour()
{
    QColor yellow(255, 204, 0);
    yellow.setAlphaF(0.5);
    return yellow;
}

} // namespace

MacRichTextEditor::MacRichTextEditor(QWidget* parent) : QWidget(parent), m_view(new RichTextView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_findBar = new EditorFindBar(this);
    layout->addWidget(m_findBar);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    m_find = new EditorFind(
        *m_view, *m_findBar, [this] { return bodySnapshot(); },
        [this](const QList<QTextEdit::ExtraSelection>& marks) {
            // Kept, because showMarks needs the find marks again whenever the highlight changes.
            m_findMarks = marks;
            showMarks();
        },
        this);
    // The keys that handleKey answers with the find bar; the two places must name the same ones.
    m_view->setClaimedKeys({QKeySequence::Find, QKeySequence::FindNext, QKeySequence::FindPrevious});
    if (SpellCheckService* service = SpellCheckService::installed()) {
        m_spelling = new SpellMarks(*m_view, *service, this);
        m_view->setContextMenuExtender(
            [spelling = m_spelling](QMenu& menu, int position) { spelling->addToContextMenu(menu, position); });
    }

    QFont font = m_view->font();
    font.setPointSizeF(currentNoteTextSize());
    m_view->setFont(font);
    m_view->document()->setDefaultFont(font);
    m_view->setAccessibleName(tr("Note body"));
    m_view->setAccessibleDescription(bodyDescription());

    m_view->setKeyInterceptor([this](QKeyEvent* event) { return handleKey(event); });
    // The first document is watched by this call, each later one through documentReplaced.
    watchDocument();
    connect(m_view, &RichTextView::documentReplaced, this, &MacRichTextEditor::watchDocument);
    // One move can raise both this signal and selectionChanged, as when a selection is stretched
    // from 3 to 8, so listeners must accept the same range twice in a row.
    connect(m_view, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_updating)
            selectionChangedByUser();
    });
    connect(m_view, &QTextEdit::selectionChanged, this, [this] {
        if (!m_updating)
            selectionChangedByUser();
    });
    connect(m_view, &RichTextView::checkboxClicked, this, &MacRichTextEditor::checkboxTapped);
    connect(m_view, &RichTextView::wordEnded, this, &MacRichTextEditor::linkTypedAddress);
    connect(m_view, &RichTextView::linkClicked, this, [this](const QString& link) {
        openBodyLink(link, [this](const QString& noteId) { emit noteLinkClicked(noteId); });
    });
}

MacRichTextEditor::~MacRichTextEditor()
{
    // A large body's document (its blocks and their layouts, the paragraphs kept for saving)
    // takes hundreds of milliseconds to free: it is freed on a worker, once nothing of the
    // editor points into it any more (the marks' cursors, the view with its own cursors).
    if (m_view->document()->characterCount() < backgroundFreeCharacters)
        return;
    // The editor comes apart piece by piece from here on, so the view's signals are cut; the
    // document's contentsChanged stays connected, and the flag keeps it from reporting.
    m_updating = true;
    m_view->disconnect(this);
    // The spelling marks and the find were built on a reference to the view, so they go before it.
    delete m_spelling;
    m_spelling = nullptr;
    delete m_find;
    m_find = nullptr;
    m_highlight.clear();
    m_findMarks.clear();
    // Taken out of the view first, since the document has to outlive it to be handed to the
    // worker.
    BodyTextDocument* document = m_view->releaseDocument();
    delete m_view;
    m_view = nullptr;
    deleteOnPool(document);
    if (m_cachedText)
        releaseOnPool(std::move(*m_cachedText));
}

// Has to run once for every document the view shows: without it the cached body would go stale and
// changes would go unreported.
void MacRichTextEditor::watchDocument()
{
    QTextDocument* document = m_view->document();
    DocumentParagraphs::of(*document); // follows the changes from now on
    connect(document, &QTextDocument::contentsChanged, this, [this] {
        // Done whoever made the change, even under m_updating; code that wants to fill the cache
        // must therefore do so after its edit.
        forgetReadText(m_cachedText);
        if (!m_updating)
            textChangedByUser();
    });
    // Whether undo and redo are possible is part of the formatting state, and it can change
    // without the caret moving. These reports ignore m_updating, so one may go out in the middle
    // of the editor's own edit.
    connect(document, &QTextDocument::undoAvailable, this, [this] { reportFormattingState(); });
    connect(document, &QTextDocument::redoAvailable, this, [this] { reportFormattingState(); });
}

// Gathers what the look of a body depends on besides its text: the bridge options, the default
// font, the pixel ratio of images and the root frame's format, as they are at the time of the
// call.
DocumentRecipe MacRichTextEditor::documentRecipe() const
{
    return DocumentRecipe{m_view->bridgeOptions(), m_view->document()->defaultFont(),
                          m_view->bodyDocument()->imagePixelRatio(), m_view->document()->rootFrame()->frameFormat()};
}

void MacRichTextEditor::showBodyPending()
{
    // Makes handleKey and insertImage refuse their work until setAttributedText clears it.
    m_bodyPending = true;
    setTextReadOnly(true); // nothing but the coming body goes into the text
    m_view->setAccessibleDescription(tr("The text of the note is loading; typing works once it is shown."));
}

void MacRichTextEditor::setTextReadOnly(bool readOnly)
{
    // Without a real change nothing is announced to screen readers.
    if (m_view->isReadOnly() == readOnly)
        return;
    m_view->setReadOnly(readOnly);
    // A text edit tells a screen reader nothing of this itself: one that keeps what it read
    // would go on hearing an editable text while the body loads.
    QAccessible::State changed;
    // The flags name the states that changed, not their new values, so both are set whether the
    // text is being locked or unlocked.
    changed.readOnly = true;
    changed.editable = true;
    QAccessibleStateChangeEvent event(m_view, changed);
    QAccessible::updateAccessibility(&event);
}

// The first body comes in as a whole document, either the prepared one or one written here. Later
// bodies are worked into the existing document by replaceBody, which is given the old and the new
// text. The host is not told of the new text or selection, since it supplied the change itself;
// just the formatting state follows.
void MacRichTextEditor::setAttributedText(const AttributedText& text, std::shared_ptr<PreparedBodyDocument> prepared)
{
    // Read before the text changes, because an adopted document starts with a cursor of its own.
    const TextRange selection = selectedRange();
    m_updating = true;
    // take may give nothing, and then the body is written here as if no document had been
    // prepared.
    BodyTextDocument* ready = prepared && !m_hasText ? prepared->take() : nullptr;
    if (ready != nullptr) {
        m_view->adoptDocument(ready);
        m_hasText = true;
    } else if (!m_hasText) {
        auto* fresh = new BodyTextDocument;
        fresh->setDefaultFont(m_view->document()->defaultFont());
        writeBody(*fresh, text, m_view->bridgeOptions());
        m_view->adoptDocument(fresh);
        m_hasText = true;
    } else {
        replaceBody(*m_view->document(), attributedText(), text, m_view->bridgeOptions());
    }
    QTextDocument& document = *m_view->document();
    // Set after the edit, whose contentsChanged has just emptied the cache; the next
    // attributedText then returns this text without reading the document.
    m_cachedText = text;
    const int length = documentLength(document);
    // The old selection is cut to fit the new text. With start 10 and length 5, a new length of 12
    // leaves 10 to 12, and a new length of 6 leaves a bare caret at 6.
    const qsizetype location = std::min<qsizetype>(selection.start, length);
    QTextCursor cursor(&document);
    cursor.setPosition(int(location));
    cursor.setPosition(int(location + std::min<qsizetype>(selection.length, length - location)), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->refreshTypingFormat(); // a new cursor where the old one was moves nothing
    // An empty body has no character to take a format from, so the typing format is set to the
    // body style.
    if (text.isEmpty())
        m_view->setCurrentCharFormat(formatFromAttributes(bodyAttributes(currentNoteTextSize()), m_view->bridgeOptions()));
    m_updating = false;
    if (m_bodyPending) {
        m_bodyPending = false;
        setTextReadOnly(false);
        m_view->setAccessibleDescription(bodyDescription());
    }
    // Sent from the event loop, after this call has returned to the host. With the editor as its
    // context, the timer does nothing once the editor is gone.
    QTimer::singleShot(0, this, [this] { reportFormattingState(); });
}

BodySnapshot MacRichTextEditor::bodySnapshot()
{
    // Uses the cached body if there is one, but unlike attributedText does not assemble and cache
    // one.
    if (m_cachedText)
        return BodySnapshot(*m_cachedText);
    return DocumentParagraphs::of(*m_view->document()).snapshot();
}

AttributedText MacRichTextEditor::attributedText() const
{
    // Only the paragraphs changed since the last read are read again.
    if (!m_cachedText)
        m_cachedText = DocumentParagraphs::of(*m_view->document()).snapshot().assemble();
    return *m_cachedText;
}

TextRange MacRichTextEditor::selectedRange() const
{
    const QTextCursor cursor = m_view->textCursor();
    // The start is the smaller end whichever way the text was selected: anchor 8 and caret 3 give
    // start 3 and length 5. The direction is lost.
    return TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void MacRichTextEditor::setSelectedRange(TextRange range)
{
    const int length = documentLength(*m_view->document());
    // A range that does not fit is ignored, not cut; one that ends exactly at the length is
    // allowed, as for a caret after the last character.
    if (range.start < 0 || range.end() > length)
        return;
    const TextRange current = selectedRange();
    if (current == range)
        return;
    // Kept quiet, so that a host passing on a range is not sent the same range back.
    m_updating = true;
    QTextCursor cursor = m_view->textCursor();
    cursor.setPosition(int(range.start));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_updating = false;
}

void MacRichTextEditor::setBackgroundColor(const QColor& color)
{
    m_background = color;
    applyBackground();
}

void MacRichTextEditor::applyBackground()
{
    // An invalid colour leaves the view's palette as it is.
    if (!m_background.isValid())
        return;
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, m_background);
    m_view->setPalette(palette);
}

void MacRichTextEditor::setLineSpacingFactor(double factor)
{
    // An unchanged factor skips the pass over the whole document; NaN, which equals no number,
    // goes on to the view.
    if (!std::isnan(factor) && factor == m_view->lineSpacingFactor())
        return;
    m_view->setLineSpacingFactor(factor);
    // The steps that could be redone are done and undone again on the way: the caret and the
    // typing format go back to where they were.
    const QTextCursor before = m_view->textCursor();
    // Anchor and position are kept rather than selectedRange, so that a selection made backwards
    // stays backwards.
    const int anchor = before.anchor();
    const int position = before.position();
    const QTextCharFormat typing = m_view->currentCharFormat();
    m_updating = true;
    applyLineSpacing(*m_view->document(), m_view->bridgeOptions());
    QTextCursor after = m_view->textCursor();
    if (after.anchor() != anchor || after.position() != position) {
        after.setPosition(anchor);
        after.setPosition(position, QTextCursor::KeepAnchor);
        m_view->setTextCursor(after);
    }
    // Comes after the cursor is set, since moving the cursor replaces the typing format with that
    // of the text there.
    m_view->setCurrentCharFormat(typing);
    m_updating = false;
    m_view->viewport()->update();
}

double MacRichTextEditor::lineSpacingFactor() const
{
    return m_view->lineSpacingFactor();
}

void MacRichTextEditor::setController(MacRichTextEditorController* controller)
{
    // The old controller is let go just if it still points here; one that has since been given
    // another editor keeps it. A null controller simply ends the link.
    if (m_controller && m_controller != controller && m_controller->editor() == this)
        m_controller->setEditor(nullptr);
    m_controller = controller;
    if (controller)
        controller->setEditor(this);
}

void MacRichTextEditor::insertImage(const QImage& image)
{
    if (m_bodyPending)
        return; // there is no body to put it in yet
    TextAttributes attributes;
    attributes.attachment = makeImageAttachment(image);
    // In the font of the text round it, which what is typed after it then takes too.
    attributes.font = attributesFromFormat(m_view->currentCharFormat()).font.value_or(m_view->fontAroundCaret());
    m_updating = true;
    // The image is a single character, U+FFFC, that carries the attachment as an attribute, so it
    // counts as one position in every range.
    m_view->insertAttributedContent(AttributedText(QString(QChar(0xFFFC)), attributes));
    m_updating = false;
    finishOwnEdit(m_view->textCursor().position());
}

void MacRichTextEditor::toggleTypingStyle(FormattingAction action)
{
    const std::optional<QTextCharFormat> typing =
        toggledTypingFormat(m_view->currentCharFormat(), action, currentNoteTextSize());
    // An action that yields no typing format changes nothing and reports nothing.
    if (!typing)
        return;
    m_updating = true;
    m_view->setCurrentCharFormat(*typing);
    m_updating = false;
    const QTextDocument& document = *m_view->document();
    // formattingState would describe the text at the caret, which has not changed. The report is
    // built from the new typing format instead and takes just the text style from the caret.
    const FormattingState atCaret = formattingStateAt(document, m_view->textCursor().selectionStart(), currentNoteTextSize());
    emit formattingStateChanged(formattingStateForTyping(*typing, atCaret.textStyle, document.isUndoAvailable(),
                                                         document.isRedoAvailable()));
}

void MacRichTextEditor::highlightRange(std::optional<TextRange> range)
{
    QList<QTextEdit::ExtraSelection>& selections = m_highlight;
    selections.clear();
    // No range, an empty one or one outside the text removes the earlier highlight and sets none.
    if (range && range->length > 0 && range->start >= 0 && range->end() <= documentLength(*m_view->document())) {
        QTextEdit::ExtraSelection hit;
        hit.cursor = QTextCursor(m_view->document());
        hit.cursor.setPosition(int(range->start));
        hit.cursor.setPosition(int(range->end()), QTextCursor::KeepAnchor);
        hit.format.setBackground(highlightColour());
        selections.append(hit);
        QTextCursor start(m_view->document());
        start.setPosition(int(range->start));
        const QRect rect = m_view->cursorRect(start);
        // Scrolls just when the start of the range is not fully in sight, and then brings it to
        // the middle: a start centred at y 900 in a viewport 400 high moves the bar by 700. The
        // bar itself stops at its ends.
        if (!m_view->viewport()->rect().contains(rect)) {
            QScrollBar* bar = m_view->verticalScrollBar();
            bar->setValue(bar->value() + rect.center().y() - m_view->viewport()->height() / 2);
        }
    }
    showMarks();
}

void MacRichTextEditor::linkTypedAddress(int wordEnd)
{
    QTextDocument& document = *m_view->document();
    const QTextBlock block = document.findBlock(wordEnd);
    if (!block.isValid())
        return;
    // The link is looked for in the text of one block, so positions are shifted by the block's
    // own. With a block at 100, a word end of 120 becomes 20, and a link found at 5 with length 15
    // covers 105 to 120.
    const std::optional<DetectedLink> link = linkEndingAt(block.text(), wordEnd - block.position());
    if (!link)
        return;
    QTextCursor inside(&document);
    // A cursor gives the format of the character before it, so it has to stand one past the link's
    // start to read the link's first character.
    inside.setPosition(block.position() + link->start + 1);
    if (inside.charFormat().isAnchor())
        return; // a link already
    // m_updating is not set here, so a change this makes is reported like one the user typed.
    linkText(document, TextRange{block.position() + link->start, link->length}, link->url, m_view->bridgeOptions());
}

void MacRichTextEditor::showMarks()
{
    // The view holds a single list of extra selections, so both kinds are set together; setting
    // one alone would wipe out the other.
    m_view->setExtraSelections(m_findMarks + m_highlight);
}

void MacRichTextEditor::setTypingFont(const TextFont& font)
{
    TextAttributes attributes;
    attributes.font = font;
    attributes.colorRole = ColorRole::label;
    QTextCharFormat typing = typingFormat(m_view->currentCharFormat());
    // merge replaces just the properties the new format has, so an old family or colour would
    // survive if it were not cleared first.
    typing.clearProperty(QTextFormat::FontFamilies);
    typing.clearProperty(QTextFormat::FontFamily);
    typing.clearForeground();
    typing.merge(formatFromAttributes(attributes, m_view->bridgeOptions()));
    m_updating = true;
    m_view->setCurrentCharFormat(typing);
    m_updating = false;
}

void MacRichTextEditor::undo()
{
    // A change made by the step is reported through contentsChanged like the user's own; the
    // report below also covers a call that had nothing to undo.
    m_view->undo();
    reportFormattingState();
}

void MacRichTextEditor::redo()
{
    m_view->redo();
    reportFormattingState();
}

FormattingState MacRichTextEditor::formattingState() const
{
    // Looks at the start of the selection alone, so a selection across several formats shows the
    // first.
    return formattingStateAt(*m_view->document(), m_view->textCursor().selectionStart(), currentNoteTextSize());
}

// Returns true when the key has been dealt with and the view must not act on it, and false to
// leave it to the view.
bool MacRichTextEditor::handleKey(QKeyEvent* event)
{
    // No key goes into a text that is about to be replaced, not even the ones this editor
    // handles itself (Return, indents), which would change it in spite of its being read-only.
    if (m_bodyPending)
        return true;
    if (event->matches(QKeySequence::Find)) {
        m_find->open();
        return true;
    }
    if (event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) {
        if (event->matches(QKeySequence::FindNext))
            m_find->findNext();
        else
            m_find->findPrevious();
        return true;
    }
    // Enter on the number pad carries the keypad modifier; with it removed, that key works like
    // Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (modifiers == Qt::NoModifier)
            return handleReturn();
        if (modifiers == Qt::ShiftModifier) {
            // A new line without list continuation (the text view would insert U+2028).
            QTextCursor cursor = m_view->textCursor();
            cursor.insertBlock(cursor.blockFormat(), typingFormat(cursor.charFormat()));
            m_view->setTextCursor(cursor);
            return true;
        }
        return false;
    }
    // Taken even when no line could be indented, so that a plain Tab neither types a tab nor moves
    // the focus.
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        handleIndent(+1);
        return true;
    }
    // The modifiers are not checked, since this key normally comes with Shift held.
    if (key == Qt::Key_Backtab) {
        handleIndent(-1);
        return true;
    }
    return false;
}

// Reads the line in which the selection starts, lets decideReturn choose, and carries the choice
// out. A plain new line is reported through contentsChanged like typing; the two list cases edit
// quietly and report through finishOwnEdit.
bool MacRichTextEditor::handleReturn()
{
    QTextDocument& document = *m_view->document();
    QTextCursor cursor = m_view->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextBlock block = document.findBlock(start);
    const AttributedText line = readBlocks(document, block, block, true);
    const int offset = start - block.position();
    // One line alone was read, so a selection running past it is cut to its end: at offset 4 of a
    // line of 10, a selection of 50 counts as 6.
    const ReturnKeyDecision decision =
        decideReturn(line, offset, std::min(end - start, line.length() - offset), currentNoteTextSize());

    switch (decision.kind) {
    case ReturnKeyDecision::Kind::newLine:
        // Inserted here rather than by the text view, which on an empty line drops the line's
        // formats instead of starting a new one.
        cursor.insertBlock(cursor.blockFormat(), typingFormat(cursor.charFormat()));
        m_view->setTextCursor(cursor);
        if (decision.resetTypingToBody)
            setTypingFont(fontForTextStyle(NoteTextStyle::body)); // the new line took the heading's format
        return true;
    case ReturnKeyDecision::Kind::continueList: {
        m_updating = true;
        // Set again from start to end, so that a selection made backwards reaches insertBody the
        // same way as a forward one.
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        insertBody(cursor, decision.insertion, m_view->bridgeOptions());
        m_updating = false;
        finishOwnEdit(cursor.position());
        return true;
    }
    case ReturnKeyDecision::Kind::endList: {
        m_updating = true;
        // The decision counts from the start of the line: with a block at 200, start 0 and length
        // 2, positions 200 to 202 are removed and the caret goes to 200.
        const int lineStart = block.position() + decision.start;
        cursor.setPosition(lineStart);
        cursor.setPosition(lineStart + decision.length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_updating = false;
        finishOwnEdit(lineStart);
        return true;
    }
    }
    return false;
}

void MacRichTextEditor::handleIndent(int direction)
{
    const QTextCursor cursor = m_view->textCursor();
    m_updating = true;
    const bool changed = indentBlocks(*m_view->document(), cursor.selectionStart(),
                                      cursor.selectionEnd() - cursor.selectionStart(), direction);
    m_updating = false;
    // A negative caret leaves the selection where it is, so that the same lines can be indented
    // again. If nothing changed, nothing is reported.
    if (changed)
        finishOwnEdit(-1);
}

// Ends an edit made under m_updating: places the caret, unless it is negative, and sends the
// reports that the flag held back.
void MacRichTextEditor::finishOwnEdit(int caret)
{
    if (caret >= 0) {
        m_updating = true;
        QTextCursor cursor = m_view->textCursor();
        cursor.setPosition(std::min(caret, documentLength(*m_view->document())));
        m_view->setTextCursor(cursor);
        m_updating = false;
    }
    // Forgotten before the signals go out, so that a listener calling attributedText gets the new
    // body.
    forgetReadText(m_cachedText);
    emit attributedTextChanged();
    emit selectedRangeChanged(selectedRange());
    reportFormattingState();
}

void MacRichTextEditor::textChangedByUser()
{
    // The cache is already empty by now, since the contentsChanged handler clears it before
    // calling this.
    emit attributedTextChanged();
    reportFormattingState();
}

void MacRichTextEditor::selectionChangedByUser()
{
    emit selectedRangeChanged(selectedRange());
    reportFormattingState();
}

void MacRichTextEditor::reportFormattingState()
{
    // Worked out afresh for each report, with no check against the last one, so the same state may
    // go out several times in a row.
    emit formattingStateChanged(formattingState());
}

} // namespace pellora
