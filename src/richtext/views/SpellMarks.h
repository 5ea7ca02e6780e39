#pragma once

#include "base/TextRange.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QMenu;
class QTextBlock;

namespace pellora {

class RichTextView;
class SpellCheckService;

// Misspelt words in the editor get the wavy red underline, and the context menu over one offers
// the dictionary's guesses, Ignore Spelling and Add to Dictionary. Only what is on screen is
// looked at: the paragraphs shown (again when they change or scroll into view), never the whole
// note. The word being typed is marked only once it ends. The underline is drawn, not stored: it
// is no part of the body and no undo step.
class SpellMarks : public QObject {
    Q_OBJECT
public:
    SpellMarks(RichTextView& view, SpellCheckService& service, QObject* parent = nullptr);

    // The misspelt word at a document position (between its first character and its end).
    std::optional<TextRange> misspeltWordAt(int position) const;
    // The spelling items for the word at `position` go at the top of the menu; nothing when the
    // word there is spelt right. The guesses come from the worker and fill in while it shows.
    void addToContextMenu(QMenu& menu, int position);

    // Paragraphs split into words so far (what a long note costs).
    qsizetype paragraphsRead() const { return m_paragraphsRead; }

signals:
    // The guesses for a context menu arrived and are in it.
    void suggestionsShown();

private:
    void watchDocument();
    void markShownSoon();
    void markShown();
    void markBlock(const QTextBlock& block);
    void contentsChanged(int position, int removed, int added);
    void caretMoved();
    void replaceWord(const TextRange& range, const QString& word, const QString& replacement);

    RichTextView& m_view;
    QPointer<SpellCheckService> m_service;
    QTimer m_markShown;           // one pass over the paragraphs on screen per turn of the event loop
    int m_typingEnd = -1;         // the end of the word being typed, or -1
    qsizetype m_paragraphsRead = 0;
};

} // namespace pellora
