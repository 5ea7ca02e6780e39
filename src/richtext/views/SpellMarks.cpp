/*
 * Underlines misspelt words through extra formats on the paragraph layouts, which leaves the text
 * and its undo steps untouched. Scrolling, resizing, layout growth, edits and new verdicts start
 * one shared timer, whose pass marks the paragraphs on screen. Each paragraph keeps its words with
 * the revision they were read from, so a pass over unchanged text only asks for verdicts. The word
 * being typed is held back until the caret leaves it or other input ends it. The context menu
 * works from the same marks.
 */
#include "richtext/views/SpellMarks.h"

#include "richtext/spelling/SpellCheckService.h"
#include "richtext/spelling/SpellingWords.h"
#include "richtext/views/RichTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace pellora {

namespace {

// Paragraphs looked at in one pass, at most: a screenful even of one-word lines.
constexpr int paragraphsPerPass = 400;

// What spelling knows of one paragraph, kept with it.
class BlockSpelling : public QTextBlockUserData {
public:
    // No paragraph has revision -1, so the first look at it reads the words.
    int revision = -1;               // the paragraph's revision the words were read from
    std::vector<TextRange> words;    // in the paragraph
    std::vector<TextRange> marked;   // drawn now
};

BlockSpelling& spellingOf(QTextBlock block)
{
    // The cast holds only as long as nothing else stores user data of another type on the
    // paragraphs of this document.
    auto* data = static_cast<BlockSpelling*>(block.userData());
    if (data == nullptr) {
        data = new BlockSpelling;
        block.setUserData(data); // the paragraph owns it
    }
    return *data;
}

// Creates nothing, unlike spellingOf: a paragraph that was not looked at yet gives null.
const BlockSpelling* knownSpellingOf(const QTextBlock& block)
{
    return static_cast<const BlockSpelling*>(block.userData());
}

bool isWordCharacter(QChar c)
{
    // Both the straight and the curly apostrophe count, so "don't" stays one word while it is
    // typed.
    return c.isLetterOrNumber() || c.isMark() || c == u'\'' || c == u'\u2019';
}

// Links in the document (pasted or typed) are addresses, not words.
std::vector<TextRange> linkRangesIn(const QTextBlock& block)
{
    std::vector<TextRange> links;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Fragments count from the start of the document, words from the start of their paragraph.
        // A link at 130 in a paragraph that begins at 100 is therefore kept as 30.
        if (fragment.isValid() && !fragment.charFormat().anchorHref().isEmpty())
            links.push_back(TextRange{fragment.position() - block.position(), fragment.length()});
    }
    return links;
}

} // namespace

SpellMarks::SpellMarks(RichTextView& view, SpellCheckService& service, QObject* parent)
    : QObject(parent), m_view(view), m_service(&service)
{
    // A single shot of 0 ms fires once control is back in the event loop, so a burst of changes
    // leads to one pass.
    m_markShown.setSingleShot(true);
    m_markShown.setInterval(0);
    connect(&m_markShown, &QTimer::timeout, this, &SpellMarks::markShown);
    connect(&service, &SpellCheckService::verdictsChanged, this, &SpellMarks::markShownSoon);
    connect(m_view.verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellMarks::markShownSoon);
    connect(&m_view, &QTextEdit::cursorPositionChanged, this, &SpellMarks::caretMoved);
    connect(&m_view, &RichTextView::documentReplaced, this, &SpellMarks::watchDocument);
    connect(&m_view, &RichTextView::viewportResized, this, &SpellMarks::markShownSoon);
    watchDocument();
}

void SpellMarks::watchDocument()
{
    // The connections to the previous document need no undoing: adoptDocument deletes that
    // document before it sends documentReplaced.
    connect(m_view.document(), &QTextDocument::contentsChange, this, &SpellMarks::contentsChanged);
    m_typingEnd = -1;
    connect(m_view.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &SpellMarks::markShownSoon);
    markShownSoon();
}

void SpellMarks::markShownSoon()
{
    if (!m_markShown.isActive())
        m_markShown.start();
}

void SpellMarks::markShown()
{
    if (!m_service)
        return;
    const QAbstractTextDocumentLayout* layout = m_view.document()->documentLayout();
    const QRect shown = m_view.viewport()->rect();
    // The layout measures from the top of the document. Scrolled to 1000 in a viewport 600 high,
    // the pass covers the paragraphs between 1000 and 1600.
    const int top = m_view.verticalScrollBar()->value();
    const int bottom = top + shown.height();
    QTextBlock block = m_view.cursorForPosition(QPoint(shown.center().x(), shown.top())).block();
    // While a long note is still being laid out the hit can land anywhere: the pass then waits
    // for the layout to grow (documentSizeChanged).
    const QRectF first = layout->blockBoundingRect(block);
    if (first.bottom() < top || first.top() > bottom)
        return;
    for (int count = 0; block.isValid() && count < paragraphsPerPass; block = block.next(), ++count) {
        if (layout->blockBoundingRect(block).top() > bottom)
            break;
        markBlock(block);
    }
}

void SpellMarks::markBlock(const QTextBlock& block)
{
    if (!m_service || !block.isValid() || block.layout() == nullptr)
        return;
    BlockSpelling& spelling = spellingOf(block);
    // Words are read again only after an edit, but the verdicts further down are asked for each
    // time, because they can change without one.
    if (spelling.revision != block.revision()) {
        const QString text = block.text();
        std::vector<TextRange> words = spellingWordsIn(text);
        const std::vector<TextRange> links = linkRangesIn(block);
        std::erase_if(words, [&links](const TextRange& word) {
            return std::any_of(links.begin(), links.end(), [&word](const TextRange& link) {
                // Two ranges overlap when each starts before the other ends, so a word that is
                // only partly a link is left out too. A word from 10 to 14 merely touches a link
                // that starts at 14 and stays.
                return word.start < link.end() && link.start < word.end();
            });
        });
        spelling.words = std::move(words);
        spelling.revision = block.revision();
        ++m_paragraphsRead;
    }
    const QString text = block.text();
    // With the typing end at 57 and the paragraph at 50, the word that ends at 7 is passed over.
    // When no word is being typed, m_typingEnd is -1, and the result is below zero and fits no
    // word.
    const int typingEnd = m_typingEnd - block.position();
    std::vector<TextRange> marked;
    for (const TextRange& word : spelling.words) {
        if (word.end() == typingEnd)
            continue; // still being typed
        if (m_service->verdict(text.mid(word.start, word.length)) == SpellCheckService::Verdict::misspelt)
            marked.push_back(word);
    }
    // Unchanged marks must stop here. Otherwise each pass would lay the paragraph out again, and a
    // size change from that could start yet another pass.
    if (marked == spelling.marked)
        return;
    spelling.marked = marked;

    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    underline.setUnderlineColor(QColor(230, 40, 40));
    QList<QTextLayout::FormatRange> ranges;
    for (const TextRange& word : marked)
        ranges.append(QTextLayout::FormatRange{int(word.start), int(word.length), underline});
    // setFormats replaces the extra formats set before, so an empty list takes old underlines
    // away.
    block.layout()->setFormats(ranges);
    // Relays and repaints the paragraph; it is no change of the text.
    m_view.document()->markContentsDirty(block.position(), block.length());
}

void SpellMarks::contentsChanged(int position, int removed, int added)
{

    QTextDocument& document = *m_view.document();
    // A letter typed makes or grows the word being typed; anything else ends it.
    const bool typedInWord = removed == 0 && added == 1 && isWordCharacter(document.characterAt(position));
    const QTextBlock changed = document.findBlock(position);
    const int previousTypingEnd = m_typingEnd;
    // The typing end lies just behind the new letter: one typed at 6 gives 7. The caret stands
    // there too, so caretMoved does not take the word for finished.
    m_typingEnd = typedInWord ? position + 1 : -1;
    if (previousTypingEnd >= 0 && m_typingEnd < 0) {
        // The old end can lie beyond a text that has just become shorter, so it is held to the
        // last position a cursor can take.
        const QTextBlock before = document.findBlock(std::min(previousTypingEnd, document.characterCount() - 1));
        if (before.isValid() && before != changed)
            markBlock(before); // the word ended by a new line
    }
    // The paragraph typed in is marked at once, so its marks never stand in the wrong place;
    // more than a few paragraphs changed (a paste, a new body) wait for the pass over the screen.
    if (changed.isValid() && added + removed <= 2)
        markBlock(changed);
    markShownSoon();
}

void SpellMarks::caretMoved()
{
    if (m_typingEnd < 0 || m_view.textCursor().position() == m_typingEnd)
        return;
    const int ended = m_typingEnd;
    // Cleared before marking, because markBlock passes over the word that ends there.
    m_typingEnd = -1;
    markBlock(m_view.document()->findBlock(ended));
}

std::optional<TextRange> SpellMarks::misspeltWordAt(int position) const
{
    QTextBlock block = m_view.document()->findBlock(position);
    const BlockSpelling* spelling = block.isValid() ? knownSpellingOf(block) : nullptr;
    // After an edit that was not read yet, the stored ranges may no longer fit the text, so no
    // word is reported.
    if (spelling == nullptr || spelling->revision != block.revision())
        return std::nullopt;
    const int inBlock = position - block.position();
    // Both ends count: a word at 4 with 5 letters is found from 4 through 9, so a caret right
    // behind it finds it as well.
    for (const TextRange& word : spelling->marked)
        if (word.start <= inBlock && inBlock <= word.end())
            return TextRange{block.position() + word.start, word.length};
    return std::nullopt;
}

void SpellMarks::addToContextMenu(QMenu& menu, int position)
{
    const std::optional<TextRange> range = misspeltWordAt(position);
    if (!range || !m_service)
        return;
    QTextCursor cursor(m_view.document());
    cursor.setPosition(int(range->start));
    cursor.setPosition(int(range->end()), QTextCursor::KeepAnchor);
    const QString word = cursor.selectedText();
    // Null for an empty menu, in which case insertActions adds the items at the end.
    QAction* first = menu.actions().value(0);
    auto* waiting = new QAction(QStringLiteral("Looking for Guesses…"), &menu);
    waiting->setEnabled(false);
    auto* ignore = new QAction(QStringLiteral("Ignore Spelling"), &menu);
    auto* learn = new QAction(QStringLiteral("Add to Dictionary"), &menu);
    auto* separator = new QAction(&menu);
    separator->setSeparator(true);
    menu.insertActions(first, {waiting, ignore, learn, separator});
    // The menu can stay open for a while, so its actions hold the service weakly and test it when
    // they run.
    QPointer<SpellCheckService> service = m_service;
    connect(ignore, &QAction::triggered, this, [service, word] {
        if (service)
            service->ignore(word);
    });
    connect(learn, &QAction::triggered, this, [service, word] {
        if (service)
            service->addToDictionary(word);
    });
    const TextRange where = *range;
    m_service->suggest(word, waiting, [this, waiting, where, word](const QStringList& guesses) {
        // The menu is reached through the waiting item's parent, so the answer has to come while
        // that item is alive.
        QMenu* shown = qobject_cast<QMenu*>(waiting->parent());
        if (guesses.isEmpty()) {
            waiting->setText(QStringLiteral("No Guesses Found"));
        } else {
            for (const QString& guess : guesses) {
                auto* replace = new QAction(guess, shown);
                QFont bold = replace->font();
                bold.setBold(true);
                replace->setFont(bold);
                // Each guess goes in just before the waiting item, which keeps the guesses in the
                // order of the list. The item can be removed only after the last one.
                shown->insertAction(waiting, replace);
                connect(replace, &QAction::triggered, this,
                        [this, where, word, guess] { replaceWord(where, word, guess); });
            }
            shown->removeAction(waiting);
            waiting->deleteLater();
        }
        emit suggestionsShown();
    });
}

void SpellMarks::replaceWord(const TextRange& range, const QString& word, const QString& replacement)
{
    QTextDocument& document = *m_view.document();
    // characterCount() includes the closing paragraph separator. For the text "teh" it is 4, so a
    // range that ends at 3 passes and one that ends at 4 is turned away.
    if (range.end() >= document.characterCount())
        return;
    QTextCursor cursor(&document);
    cursor.setPosition(int(range.start));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    if (cursor.selectedText() != word)
        return; // the text changed while the menu was open
    QTextCursor first(&document);
    // charFormat() describes the character before the cursor. One past the start gives the format
    // of the word's first letter; the start itself could give that of the text in front.
    first.setPosition(int(range.start) + 1);
    const QTextCharFormat format = first.charFormat();
    cursor.beginEditBlock();
    // Inserting over a selection replaces it, and the edit block makes the swap one undo step.
    cursor.insertText(replacement, format);
    cursor.endEditBlock();
    m_view.setTextCursor(cursor);
}

} // namespace pellora
