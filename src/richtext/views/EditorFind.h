#pragma once

#include "richtext/editing/FindInText.h"

#include <QObject>
#include <QPointer>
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
// is selected and scrolled to. The search itself runs on a worker over a copy of the text, so a
// long note never stalls typing; a newer search stops an older one, and edits made while the bar
// is open search again a moment later.
class EditorFind : public QObject {
    Q_OBJECT
public:
    using MarkSink = std::function<void(const QList<QTextEdit::ExtraSelection>&)>;

    // `marksShown` receives the marks of the matches (none once the bar closes).
    EditorFind(RichTextView& view, EditorFindBar& bar, MarkSink marksShown, QObject* parent = nullptr);
    ~EditorFind() override;

    // Shows the bar with the focus in its field; a short one-line selection becomes the search.
    void open();
    // Hides the bar and its marks, keeping the current match selected, and gives the focus back
    // to the text.
    void close();
    void findNext();
    void findPrevious();

    bool isOpen() const;
    // A search runs or is about to (after edits).
    bool isSearching() const { return m_stopSearch != nullptr || m_searchAgain.isActive(); }
    const FindMatches& matches() const { return m_matches; }
    std::optional<std::size_t> currentMatch() const { return m_current; }

signals:
    // A search finished and its matches are shown.
    void matchesShown();

private:
    void searchSoon();
    void search();
    void showMatches(const FindMatches& matches, qsizetype origin);
    void step(bool forward);
    void selectCurrent();
    void showMarks();
    void stopSearch();

    RichTextView& m_view;
    EditorFindBar& m_bar;
    MarkSink m_showMarks;
    FindMatches m_matches;
    std::optional<std::size_t> m_current;
    quint64 m_searchNumber = 0;         // the latest search; older results are dropped
    std::shared_ptr<std::atomic<bool>> m_stopSearch; // set to stop the running search
    QTimer m_searchAgain;               // after edits while the bar is open
    // The text searched, copied once while the document stays as it is: each key typed in the
    // field searches it again, and a copy of a long note costs megabytes of fresh memory.
    QString m_text;
    bool m_textCurrent = false;
};

} // namespace pellora
