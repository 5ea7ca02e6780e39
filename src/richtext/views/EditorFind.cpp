#include "richtext/views/EditorFind.h"

#include "richtext/views/EditorFindBar.h"
#include "richtext/views/RichTextView.h"

#include <QApplication>
#include <QPointer>
#include <QTextDocument>
#include <QThreadPool>

namespace pellora {

namespace {

// A selection that makes a sensible search: one line, not a whole passage.
constexpr qsizetype longestSelectionSearched = 200;

QColor markColour(bool current)
{
    QColor yellow(255, 204, 0);
    yellow.setAlphaF(current ? 0.8 : 0.35);
    return yellow;
}

} // namespace

EditorFind::EditorFind(RichTextView& view, EditorFindBar& bar, MarkSink marksShown, QObject* parent)
    : QObject(parent), m_view(view), m_bar(bar), m_showMarks(std::move(marksShown))
{
    m_bar.hide();
    m_searchAgain.setSingleShot(true);
    m_searchAgain.setInterval(200);
    connect(&m_searchAgain, &QTimer::timeout, this, &EditorFind::search);
    connect(&m_bar, &EditorFindBar::searchTextChanged, this, &EditorFind::search);
    connect(&m_bar, &EditorFindBar::nextRequested, this, &EditorFind::findNext);
    connect(&m_bar, &EditorFindBar::previousRequested, this, &EditorFind::findPrevious);
    connect(&m_bar, &EditorFindBar::closeRequested, this, &EditorFind::close);
    const auto watch = [this] {
        connect(m_view.document(), &QTextDocument::contentsChanged, this, [this] {
            m_textCurrent = false;
            searchSoon();
        });
    };
    watch();
    connect(&m_view, &RichTextView::documentReplaced, this, [this, watch] {
        // The marks and the text searched are of the document that went.
        m_textCurrent = false;
        m_matches = {};
        m_current.reset();
        showMarks();
        watch();
        searchSoon();
    });
}

EditorFind::~EditorFind()
{
    stopSearch();
}

bool EditorFind::isOpen() const
{
    return !m_bar.isHidden();
}

void EditorFind::open()
{
    const QTextCursor cursor = m_view.textCursor();
    QString selected = cursor.selectedText();
    if (selected.size() > longestSelectionSearched || selected.contains(QChar::ParagraphSeparator)
        || selected.contains(QChar::LineSeparator) || selected.contains(QChar::ObjectReplacementCharacter))
        selected.clear();
    const bool wasOpen = isOpen();
    m_bar.show();
    m_bar.focusField(selected);
    if (!wasOpen && selected.isEmpty())
        search(); // the text left from the last time
}

void EditorFind::close()
{
    if (!isOpen())
        return;
    stopSearch();
    m_searchAgain.stop();
    m_bar.hide();
    m_matches = {};
    m_current.reset();
    m_text = QString();
    m_textCurrent = false;
    showMarks();
    m_view.setFocus(Qt::OtherFocusReason);
}

void EditorFind::findNext()
{
    step(true);
}

void EditorFind::findPrevious()
{
    step(false);
}

void EditorFind::step(bool forward)
{
    if (!isOpen()) {
        open();
        return;
    }
    if (m_searchAgain.isActive()) {
        // The matches are from before the last edits: look again, and show the first.
        search();
        return;
    }
    if (m_stopSearch)
        return; // the answer is on its way and shows the first match
    m_current = steppedMatch(m_matches, m_current, forward);
    selectCurrent();
}

void EditorFind::searchSoon()
{
    if (isOpen() && !m_bar.searchText().isEmpty())
        m_searchAgain.start();
}

void EditorFind::stopSearch()
{
    if (m_stopSearch)
        m_stopSearch->store(true);
    m_stopSearch.reset();
}

void EditorFind::search()
{
    m_searchAgain.stop();
    stopSearch();
    const quint64 number = ++m_searchNumber;
    const QString needle = m_bar.searchText();
    const qsizetype origin = m_view.textCursor().selectionStart();
    if (needle.isEmpty() || !isOpen()) {
        showMatches({}, origin);
        return;
    }
    // The copy is taken here, on the GUI thread, once for as long as the document is unchanged;
    // the search runs on a worker.
    if (!m_textCurrent) {
        m_text = m_view.document()->toRawText();
        m_textCurrent = true;
    }
    const QString text = m_text;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stopSearch = stop;
    QPointer<EditorFind> self(this);
    QThreadPool::globalInstance()->start([self, number, text, needle, stop, origin] {
        const FindMatches found = findMatches(text, needle, stop.get());
        if (stop->load())
            return;
        // Delivered through the application object: the receiver is looked at on its own thread only.
        QMetaObject::invokeMethod(qApp, [self, number, found, origin] {
            if (self && number == self->m_searchNumber) {
                self->m_stopSearch.reset();
                self->showMatches(found, origin);
            }
        }, Qt::QueuedConnection);
    });
}

void EditorFind::showMatches(const FindMatches& matches, qsizetype origin)
{
    m_matches = matches;
    m_current = firstMatchFrom(m_matches, origin);
    selectCurrent();
    emit matchesShown();
}

void EditorFind::selectCurrent()
{
    m_bar.setStatus(findStatus(m_bar.searchText(), m_matches, m_current));
    m_bar.setCanStep(!m_matches.ranges.empty());
    if (m_current) {
        const TextRange range = m_matches.ranges[*m_current];
        QTextCursor cursor(m_view.document());
        cursor.setPosition(int(range.start));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        m_view.setTextCursor(cursor);
        m_view.ensureCursorVisible();
    }
    showMarks();
}

void EditorFind::showMarks()
{
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(qsizetype(m_matches.ranges.size()));
    const int length = m_view.document()->characterCount() - 1;
    for (std::size_t i = 0; i < m_matches.ranges.size(); ++i) {
        const TextRange range = m_matches.ranges[i];
        if (range.end() > length)
            break;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_view.document());
        mark.cursor.setPosition(int(range.start));
        mark.cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        mark.format.setBackground(markColour(m_current == i));
        marks.append(mark);
    }
    m_showMarks(marks);
}

} // namespace pellora
