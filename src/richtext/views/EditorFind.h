#pragma once

#include "richtext/editing/DocumentParagraphs.h"
#include "richtext/editing/FindInText.h"

#include <QObject>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace pellora {

class EditorFindBar;
class RichTextView;

// Find in the note being edited, behind the find bar: every match is marked, the current one
// is selected and scrolled to. Nothing of it on the GUI thread grows with the note: the text
// searched is put together on a worker from a snapshot of the body (a share of its paragraphs)
// once while the note is unchanged, and each search runs on a worker over it; a newer search
// stops an older one, and edits made while the bar is open search again a moment later.
class EditorFind : public QObject {
    Q_OBJECT
public:
    using MarkSink = std::function<void(const QList<QTextEdit::ExtraSelection>&)>;
    // The body as the document holds it now, cheap to take (the editor's own snapshot).
    using BodySource = std::function<BodySnapshot()>;

    // `marksShown` receives the marks of the matches on screen (none once the bar closes).
    // Without a `body`, the document's text is read on this thread, a slice of paragraphs an
    // event-loop turn.
    EditorFind(RichTextView& view, EditorFindBar& bar, BodySource body, MarkSink marksShown, QObject* parent = nullptr);
    ~EditorFind() override;

    // Shows the bar with the focus in its field; a short one-line selection becomes the search.
    void open();
    // Hides the bar and its marks, keeping the current match selected, and gives the focus back
    // to the text.
    void close();
    void findNext();
    void findPrevious();

    bool isOpen() const;
    // A search runs or is about to (after edits, or once the text to search is read).
    bool isSearching() const { return m_stopSearch != nullptr || m_searchWaits || m_searchAgain.isActive(); }
    const FindMatches& matches() const { return m_matches; }
    std::optional<std::size_t> currentMatch() const { return m_current; }

signals:
    // A search finished and its matches are shown.
    void matchesShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void searchSoon();
    void search();
    void readText();
    void readTextInSlices();
    void readSlice();
    void textRead(QString text);
    void forgetText();
    void showMatches(const FindMatches& matches, qsizetype origin);
    void step(bool forward);
    void selectCurrent();
    void showMarks();
    void stopSearch();

    RichTextView& m_view;
    EditorFindBar& m_bar;
    BodySource m_body;
    MarkSink m_showMarks;
    QObject* m_viewport = nullptr;      // the view's, whose size sets the matches marked
    FindMatches m_matches;
    std::optional<std::size_t> m_current;
    quint64 m_searchNumber = 0;         // the latest search; older results are dropped
    std::shared_ptr<std::atomic<bool>> m_stopSearch; // set to stop the running search
    bool m_searchWaits = false;         // a search starts once the text is read
    QTimer m_searchAgain;               // after edits while the bar is open
    // Counts the changes of the document (and the text forgotten at closing): a text read, or
    // matches found, for an older count are dropped.
    quint64 m_textNumber = 0;
    // The document's characters, each at its position there, as of m_textNumber: each key typed
    // in the field searches them again.
    std::optional<QString> m_text;
    std::optional<quint64> m_reading;   // the m_textNumber a reading under way is for
    // A reading on this thread, for a document its body snapshot does not stand for.
    QString m_sliced;
    QTextBlock m_nextBlock;
    QTimer m_nextSlice;
};

} // namespace pellora
