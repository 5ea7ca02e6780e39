#include "richtext/views/EditorFind.h"

#include "base/DeleteOnPool.h"
#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/views/EditorFindBar.h"
#include "richtext/views/RichTextView.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace pellora {

namespace {

// A selection that makes a sensible search: one line, not a whole passage.
constexpr qsizetype longestSelectionSearched = 200;

// A turn of the event loop given to reading a document on its own thread.
constexpr qint64 sliceNanoseconds = 3'000'000;

// Lets go of a text: a long note's is freed on a worker, which takes its pages back there.
void releaseText(QString& text)
{
    if (text.size() >= 1 << 20)
        releaseOnPool(std::move(text));
    text = QString();
}

QColor markColour(bool current)
{
    QColor yellow(255, 204, 0);
    yellow.setAlphaF(current ? 0.8 : 0.35);
    return yellow;
}

} // namespace

EditorFind::EditorFind(RichTextView& view, EditorFindBar& bar, BodySource body, MarkSink marksShown, QObject* parent)
    : QObject(parent), m_view(view), m_bar(bar), m_body(std::move(body)), m_showMarks(std::move(marksShown))
{
    m_bar.hide();
    m_searchAgain.setSingleShot(true);
    m_searchAgain.setInterval(200);
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_searchAgain, &QTimer::timeout, this, &EditorFind::search);
    connect(&m_nextSlice, &QTimer::timeout, this, &EditorFind::readSlice);
    connect(&m_bar, &EditorFindBar::searchTextChanged, this, &EditorFind::search);
    connect(&m_bar, &EditorFindBar::nextRequested, this, &EditorFind::findNext);
    connect(&m_bar, &EditorFindBar::previousRequested, this, &EditorFind::findPrevious);
    connect(&m_bar, &EditorFindBar::closeRequested, this, &EditorFind::close);
    connect(m_view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_matches.ranges.empty())
            showMarks();
    });
    m_viewport = m_view.viewport();
    m_viewport->installEventFilter(this);
    const auto watch = [this] {
        connect(m_view.document(), &QTextDocument::contentsChanged, this, [this] {
            // What is searched or read now is of an older text.
            stopSearch();
            forgetText();
            searchSoon();
        });
    };
    watch();
    connect(&m_view, &RichTextView::documentReplaced, this, [this, watch] {
        // The marks and the text searched are of the document that went.
        stopSearch();
        forgetText();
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
    forgetText();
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
    forgetText();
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
    if (m_stopSearch || m_searchWaits)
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
    ++m_searchNumber; // whatever the stopped search finds is not shown
    m_searchWaits = false;
    if (m_stopSearch)
        m_stopSearch->store(true);
    m_stopSearch.reset();
}

void EditorFind::search()
{
    m_searchAgain.stop();
    stopSearch();
    const quint64 number = m_searchNumber;
    const QString needle = m_bar.searchText();
    const qsizetype origin = m_view.textCursor().selectionStart();
    if (needle.isEmpty() || !isOpen()) {
        showMatches({}, origin);
        return;
    }
    if (!m_text) {
        m_searchWaits = true; // searched once read
        readText();
        return;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stopSearch = stop;
    const quint64 textNumber = m_textNumber;
    QFuture<FindMatches> found = runOnPool(*QThreadPool::globalInstance(), [text = *m_text, needle, stop] {
        return findMatches(text, needle, stop.get());
    });
    whenFinished(this, found, [this, number, textNumber, origin](const QFuture<FindMatches>& done) {
        // Only the latest search shows what it found, and only over the text as it still is:
        // an edit or a newer search stopped any other.
        if (number != m_searchNumber)
            return;
        m_stopSearch.reset();
        if (textNumber == m_textNumber && done.resultCount() > 0)
            showMatches(done.result(), origin);
    });
}

void EditorFind::readText()
{
    if (m_reading == m_textNumber)
        return; // under way
    if (!m_body) {
        readTextInSlices();
        return;
    }
    m_reading = m_textNumber;
    const quint64 textNumber = m_textNumber;
    const int length = documentLength(*m_view.document());
    // The snapshot shares the body's paragraphs: taking it costs a pointer per paragraph, and the
    // characters are put together (and the snapshot let go of) on the worker.
    QFuture<std::optional<QString>> read =
        runOnPool(*QThreadPool::globalInstance(), [body = m_body(), length]() mutable -> std::optional<QString> {
            const BodySnapshot snapshot = std::move(body);
            QString text = documentCharacters(snapshot.string());
            // A body that leaves out characters of its document (an image it cannot keep) does
            // not give the document's positions.
            if (text.size() != length)
                return std::nullopt;
            return text;
        });
    whenFinished(this, read, [this, textNumber](const QFuture<std::optional<QString>>& done) {
        if (textNumber != m_textNumber)
            return; // read from an older text: the change forgot the reading
        m_reading.reset();
        if (done.resultCount() > 0 && done.result())
            textRead(*done.result());
        else
            readTextInSlices();
    });
}

void EditorFind::readTextInSlices()
{
    m_reading = m_textNumber;
    QTextDocument& document = *m_view.document();
    m_sliced = QString();
    m_sliced.reserve(document.characterCount());
    m_nextBlock = document.begin();
    m_nextSlice.start();
}

void EditorFind::readSlice()
{
    // Whole paragraphs, a few milliseconds' worth a turn. Any change of the document stops the
    // reading before the next turn (forgetText), so the block kept is never stale.
    QElapsedTimer clock;
    clock.start();
    while (m_nextBlock.isValid() && clock.nsecsElapsed() < sliceNanoseconds) {
        m_sliced += m_nextBlock.text();
        m_nextBlock = m_nextBlock.next();
        if (m_nextBlock.isValid())
            m_sliced += QChar(QChar::ParagraphSeparator);
    }
    if (m_nextBlock.isValid()) {
        m_nextSlice.start();
        return;
    }
    m_reading.reset();
    textRead(std::exchange(m_sliced, QString()));
}

void EditorFind::textRead(QString text)
{
    m_text = std::move(text);
    if (m_searchWaits)
        search();
}

void EditorFind::forgetText()
{
    ++m_textNumber;
    m_reading.reset();
    m_nextSlice.stop();
    m_nextBlock = QTextBlock();
    releaseText(m_sliced);
    if (m_text)
        releaseText(*m_text);
    m_text.reset();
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
    // Only the matches on screen are marked, again as the text scrolls or the view is resized:
    // a mark is a cursor, whose line is shaped to place it, and a thousand of them held up each
    // key typed in the field.
    QList<QTextEdit::ExtraSelection> marks;
    const std::vector<TextRange>& ranges = m_matches.ranges;
    if (!ranges.empty()) {
        QTextDocument& document = *m_view.document();
        const QRect shown = m_view.viewport()->rect();
        const QTextBlock top = document.findBlock(m_view.cursorForPosition(shown.topLeft()).position());
        const QTextBlock bottom = document.findBlock(m_view.cursorForPosition(shown.bottomRight()).position());
        const qsizetype first = top.isValid() ? top.position() : 0;
        const qsizetype last = bottom.isValid() ? bottom.position() + bottom.length() : document.characterCount();
        const int length = document.characterCount() - 1;
        auto from = std::lower_bound(ranges.begin(), ranges.end(), first,
                                     [](const TextRange& range, qsizetype p) { return range.end() < p; });
        for (auto range = from; range != ranges.end() && range->start <= last && range->end() <= length; ++range) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(&document);
            mark.cursor.setPosition(int(range->start));
            mark.cursor.setPosition(int(range->end()), QTextCursor::KeepAnchor);
            mark.format.setBackground(markColour(m_current == std::size_t(range - ranges.begin())));
            marks.append(mark);
        }
    }
    m_showMarks(marks);
}

bool EditorFind::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport kept, not asked for: it is also watched while the view is being destroyed.
    if (event->type() == QEvent::Resize && watched == m_viewport && !m_matches.ranges.empty())
        QMetaObject::invokeMethod(this, &EditorFind::showMarks, Qt::QueuedConnection); // once laid out anew
    return QObject::eventFilter(watched, event);
}

} // namespace pellora
