// Typing anywhere in a large note and opening it, in the editor as a note pane shows it,
// offscreen: bodies of short lines (5 MB, 12 MB and 30 MB of stored text) plain or with a
// formatting run every few words. Figures are the GUI thread's own processor time, except the
// time from the last key to the file (BM_KeyToFile), which is wall time.
#include "LargeBody.h"
#include "notes/DecodedBodyCache.h"
#include "notes/NoteLinks.h"
#include "notes/views/NotePane.h"
#include "richtext/editing/DocumentParagraphs.h"
#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SqliteConnection.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"
#include "store/chunking/PassageRenewal.h"
#include "richtext/BodyFontSize.h"
#include "richtext/document/RtfdDocument.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/PreparedBodyDocument.h"
#include "richtext/editing/BodyDocumentLayout.h"
#include "richtext/views/EditorFind.h"
#include "richtext/views/EditorFindBar.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/body/NoteBody.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "BenchSupport.h"
#include "EditorWindow.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <malloc.h>
#include <map>
#include <memory>
#include <thread>

using namespace pellora;

namespace {

// Lines of about 60 characters: 75,000 make about 5 MB stored, 180,000 about 12 MB, 450,000
// about 30 MB. `rich`: a bold word, an italic word and a coloured word in each line, four runs
// to a line (about 300,000 runs in 5 MB), else one run for all.
const AttributedText& shortLinesBody(int lines, bool rich)
{
    static std::map<std::pair<int, bool>, AttributedText> made;
    auto found = made.find({lines, rich});
    if (found != made.end())
        return found->second;
    AttributedText text;
    // As a run holds them: each set made once, so that runs able to share a set share it.
    using RunAttributes = decltype(AttributedText::Run::attributes);
    TextAttributes red = bench::body();
    red.colorRole = ColorRole::custom;
    red.color = QColor(200, 40, 40);
    const RunAttributes plain = bench::body();
    const RunAttributes bold = bench::body(15, true);
    const RunAttributes italic = bench::body(15, false, true);
    const RunAttributes coloured = red;
    QString all;
    for (int line = 0; line < lines; ++line) {
        const QString number = QString::number(line + 1).rightJustified(6, u'0');
        if (!rich) {
            all += QStringLiteral("Line ") + number + QStringLiteral(": the quick brown fox jumps over the lazy dog\n");
            continue;
        }
        text.append(QStringLiteral("Line ") + number + QStringLiteral(": the "), plain);
        text.append(QStringLiteral("quick"), bold);
        text.append(QStringLiteral(" brown fox jumps over "), italic);
        text.append(QStringLiteral("the lazy dog\n"), coloured);
    }
    if (!rich)
        text.append(all, plain);
    return made.emplace(std::pair{lines, rich}, std::move(text)).first->second;
}

using bench::EditorWindow;

struct Opening {
    double workerMs = 0;   // decoding the stored bytes and writing the document, on a worker
    double decodeCpuMs = 0;   // the worker's processor time decoding
    double documentCpuMs = 0; // and writing the document
    double peakMB = 0;        // the process's peak memory over what it held before opening
    double adoptMs = 0;    // the GUI thread's step that shows it
    double longestStepMs = 0; // the GUI thread's longest event-loop turn after that
    double loadedMs = 0;   // wall time from the click until no loading step is left
    int steps = 0;
};

bool laidOutToTheEnd(QTextDocument& document)
{
    if (const auto* body = qobject_cast<const BodyDocumentLayout*>(document.documentLayout()))
        return !body->needsFilling();
    // Qt's own layout lays out from the top.
    const QTextLayout* last = document.lastBlock().layout();
    return last != nullptr && last->lineCount() > 0;
}

// Opens `text` in the window's editor as the note pane does: the stored bytes decoded and the
// document written on a worker, then shown; then turns the event loop until the body is laid out.
Opening openAsThePaneDoes(EditorWindow& window, const QByteArray& stored)
{
    Opening opening;
    QElapsedTimer clock;
    clock.start();
    const DocumentRecipe recipe = window.editor->documentRecipe();
    QThread* gui = QThread::currentThread();
    const double memoryBefore = bench::resetPeakMemory();
    auto ready = std::async(std::launch::async, [&stored, recipe, gui, &opening] {
        const double start = bench::threadCpuMilliseconds();
        std::optional<AttributedText> body = decodeLargeBody(stored, 15);
        const double decoded = bench::threadCpuMilliseconds();
        auto document = prepareBodyDocument(*body, recipe, gui);
        opening.decodeCpuMs = decoded - start;
        opening.documentCpuMs = bench::threadCpuMilliseconds() - decoded;
        return std::pair{std::move(*body), std::move(document)};
    });
    auto [body, document] = ready.get();
    opening.workerMs = double(clock.nsecsElapsed()) / 1e6;
    double before = bench::threadCpuMilliseconds();
    window.editor->setAttributedText(body, document);
    QApplication::processEvents();
    opening.adoptMs = bench::threadCpuMilliseconds() - before;
    QTextDocument& shown = *window.editor->textView()->document();
    QElapsedTimer deadline;
    deadline.start();
    while (!laidOutToTheEnd(shown) && deadline.elapsed() < 600'000) {
        before = bench::threadCpuMilliseconds();
        QApplication::processEvents();
        opening.longestStepMs = std::max(opening.longestStepMs, bench::threadCpuMilliseconds() - before);
        ++opening.steps;
    }
    // A last turn or two for what the end of the layout sends (its size, the scroll bar).
    for (int i = 0; i < 3; ++i) {
        before = bench::threadCpuMilliseconds();
        QApplication::processEvents();
        opening.longestStepMs = std::max(opening.longestStepMs, bench::threadCpuMilliseconds() - before);
    }
    opening.loadedMs = double(clock.nsecsElapsed()) / 1e6;
    opening.peakMB = bench::statusMegabytes("VmHWM:") - memoryBefore;
    return opening;
}

QByteArray storedBytes(const AttributedText& text)
{
    return writeRtfd(text).value_or(QByteArray());
}

// Opening a body: `lines` short lines, `rich` 1 for four runs a line; `again` 1 opens it a
// second time, as a note left and opened again (its decoded body kept from the first time).
void BM_OpenShortLines(benchmark::State& state)
{
    const AttributedText& text = shortLinesBody(int(state.range(0)), state.range(1) != 0);
    const QByteArray stored = storedBytes(text);
    const bool again = state.range(2) != 0;
    Opening opening;
    for (auto _ : state) {
        DecodedBodyCache::shared().clear();
        if (again) {
            EditorWindow first;
            openAsThePaneDoes(first, stored);
        }
        EditorWindow window;
        opening = openAsThePaneDoes(window, stored);
        state.SetIterationTime(opening.loadedMs / 1e3);
    }
    state.counters["stored_MB"] = double(stored.size()) / 1e6;
    state.counters["runs"] = double(text.runs().size());
    state.counters["worker_ms"] = opening.workerMs;
    state.counters["decode_cpu_ms"] = opening.decodeCpuMs;
    state.counters["document_cpu_ms"] = opening.documentCpuMs;
    state.counters["peak_MB"] = opening.peakMB;
    state.counters["show_step_ms"] = opening.adoptMs;
    state.counters["longest_step_ms"] = opening.longestStepMs;
    state.counters["steps"] = opening.steps;
}
BENCHMARK(BM_OpenShortLines)
    ->ArgsProduct({ { 75'000, 180'000, 450'000 }, { 0, 1 }, { 0 } })
    ->Args({ 75'000, 1, 1 })
    ->ArgNames({ "lines", "rich", "again" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What the decoded-body cache keeps once a body of `lines` short lines (`rich` 1: four runs a
// line) was opened and left: the heap in use with it kept, less the heap once it is dropped.
// Also the processor time and the heap's peak of the decoding itself (as the pane's worker does
// it, on this thread).
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_DecodedBodyKept(benchmark::State& state)
{
    const AttributedText& text = shortLinesBody(int(state.range(0)), state.range(1) != 0);
    const QByteArray stored = storedBytes(text);
    double keptMB = 0;
    double decodeMs = 0;
    double peakMB = 0;
    for (auto _ : state) {
        DecodedBodyCache::shared().clear();
        const double memoryBefore = bench::resetPeakMemory();
        const double start = bench::threadCpuMilliseconds();
        std::optional<AttributedText> body = decodeLargeBody(stored, 15);
        decodeMs = bench::threadCpuMilliseconds() - start;
        peakMB = bench::statusMegabytes("VmHWM:") - memoryBefore;
        benchmark::DoNotOptimize(body);
        body.reset(); // the note left: only the cache holds it now
        const std::size_t withCache = heapInUse();
        DecodedBodyCache::shared().clear();
        keptMB = (double(withCache) - double(heapInUse())) / 1e6;
        state.SetIterationTime(decodeMs / 1e3);
    }
    state.counters["stored_MB"] = double(stored.size()) / 1e6;
    state.counters["kept_MB"] = keptMB;
    state.counters["decode_cpu_ms"] = decodeMs;
    state.counters["decode_peak_MB"] = peakMB;
}
BENCHMARK(BM_DecodedBodyKept)
    ->ArgsProduct({ { 75'000, 180'000, 450'000 }, { 0, 1 } })
    ->ArgNames({ "lines", "rich" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One key typed at the top (`where` 0), the middle (1) or the end (2) of a body of `lines`
// short lines, laid out to its end first; each iteration is one key and its frame, timed by the
// GUI thread's processor time.
void BM_KeyInShortLines(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const AttributedText& text = shortLinesBody(lines, state.range(2) != 0);
    EditorWindow window;
    openAsThePaneDoes(window, storedBytes(text));
    RichTextView* view = window.editor->textView();
    const qsizetype length = text.length();
    const qsizetype where = state.range(1) == 0 ? 0 : state.range(1) == 1 ? length / 2 : length;
    window.editor->setSelectedRange(TextRange{where, 0});
    view->setFocus();
    view->ensureCursorVisible();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    double longest = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuMilliseconds();
        QTest::keyClick(view, Qt::Key_A);
        QApplication::processEvents(); // the change reaches the toolbar and the screen
        const double spent = bench::threadCpuMilliseconds() - before;
        longest = std::max(longest, spent);
        if (spent > 16) {
            // For a profile taken with perf record -k CLOCK_MONOTONIC.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "key of %.1f ms ended at %ld.%09ld\n", spent, long(now.tv_sec), long(now.tv_nsec));
        }
        state.SetIterationTime(spent / 1e3);
    }
    state.counters["longest_key_ms"] = longest;
}
BENCHMARK(BM_KeyInShortLines)
    ->ArgsProduct({ { 75'000, 180'000, 450'000 }, { 0, 1, 2 }, { 0 } })
    ->Args({ 75'000, 0, 1 })
    ->ArgNames({ "lines", "where", "rich" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Runs the event loop, without spinning, until the find bar has shown the answer to its search.
void awaitFindAnswer(EditorFind& find)
{
    QEventLoop loop;
    const QMetaObject::Connection shown = QObject::connect(&find, &EditorFind::matchesShown, &loop, [&] {
        if (!find.isSearching())
            loop.quit();
    });
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    if (find.isSearching())
        loop.exec();
    QObject::disconnect(shown);
}

// The find bar in a body of `lines` short lines, laid out, once a key typed at its top changed
// it (so the text searched is taken anew) and the layout that followed is done: Ctrl+F, then a line of its middle typed a key at a
// time, each key timed by the GUI thread's processor time from the key until its matches are
// shown (the event loop waits without spinning). Each iteration is one such search.
void BM_FindKeyInShortLines(benchmark::State& state)
{
    const int lines = int(state.range(0));
    EditorWindow window;
    openAsThePaneDoes(window, storedBytes(shortLinesBody(lines, false)));
    RichTextView* view = window.editor->textView();
    EditorFind& find = *window.editor->find();
    QLineEdit& field = *window.editor->findBar()->field();
    const QString middle = QStringLiteral("Line ") + QString::number(lines / 2).rightJustified(6, u'0');
    double firstKey = 0;
    double longest = 0;
    for (auto _ : state) {
        window.editor->setSelectedRange(TextRange{0, 0});
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A);
        // The layout the key set going is done before the search starts (it is not the find's).
        QElapsedTimer settling;
        settling.start();
        do
            QApplication::processEvents();
        while (!laidOutToTheEnd(*view->document()) && settling.elapsed() < 600'000);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        awaitFindAnswer(find);
        double total = 0;
        for (qsizetype i = 0; i < middle.size(); ++i) {
            const double before = bench::threadCpuMilliseconds();
            QTest::keyClick(&field, middle.at(i).toLatin1());
            awaitFindAnswer(find);
            const double spent = bench::threadCpuMilliseconds() - before;
            if (i == 0)
                firstKey = std::max(firstKey, spent);
            longest = std::max(longest, spent);
            total += spent;
        }
        if (find.matches().ranges.size() != 1)
            state.SkipWithError("the middle line was not found once");
        field.clear(); // the next Ctrl+F searches nothing: its first key takes the text
        awaitFindAnswer(find);
        QTest::keyClick(&field, Qt::Key_Escape);
        QApplication::processEvents();
        state.SetIterationTime(total / double(middle.size()) / 1e3);
    }
    state.counters["first_key_ms"] = firstKey;
    state.counters["longest_key_ms"] = longest;
}
BENCHMARK(BM_FindKeyInShortLines)
    ->Args({ 75'000 })
    ->Args({ 450'000 })
    ->ArgNames({ "lines" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Watches the note's row in the store file from a connection of its own on a thread of its own,
// as another program would: the moment its body text reaches `length` characters.
class RowWatch {
public:
    RowWatch(const QString& path, qint64 key)
        : m_key(key)
    {
        m_db = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, nullptr);
    }
    ~RowWatch() { stop(); }

    qint64 storedLength()
    {
        qint64 length = -1;
        const std::vector<SqlValue> key{m_key};
        m_db->query(QStringLiteral("SELECT length(bodyText) FROM Note WHERE pk = ?"), key, [&length](const SqliteRow& row) {
            length = row.integer(0);
            return false;
        });
        return length;
    }

    // Starts looking (every millisecond, at the file's version; the length only when that moved).
    void waitFor(qint64 length)
    {
        stop();
        m_reached = false;
        m_thread = std::thread([this, length] {
            qint64 version = -1;
            while (!m_stop) {
                qint64 now = -1;
                m_db->query(QStringLiteral("PRAGMA data_version"), {}, [&now](const SqliteRow& row) {
                    now = row.integer(0);
                    return false;
                });
                if (now != version) {
                    version = now;
                    if (storedLength() == length) {
                        m_at = std::chrono::steady_clock::now();
                        m_reached = true;
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    bool reached() const { return m_reached; }
    std::chrono::steady_clock::time_point at() const { return m_at; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_stop = false;
    }

private:
    qint64 m_key;
    std::unique_ptr<SqliteConnection> m_db;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_reached = false;
    std::chrono::steady_clock::time_point m_at;
};

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A note pane over a note of a store, as the app composes it, with its body shown and laid out
// to its end and the caret at its end.
struct PaneOnNote {
    std::unique_ptr<NotePane> pane;
    RichTextView* view = nullptr;

    PaneOnNote(ModelContext& context, const Note& note)
    {
        NotePaneInputs inputs{context, note.id(), false, {}, {}, {}};
        NotePaneHooks hooks;
        hooks.exportMarkdown = [](QWidget*, const QString&, const AttributedText&) {};
        hooks.exportPDF = [](QWidget*, const QString&, const AttributedText&) {};
        hooks.pickNoteLink = [](QWidget*, const QString&, std::function<void(Note&)>) {};
        pane.reset(NotePane::create(inputs, std::move(hooks)));
        pane->resize(1000, 760);
        pane->show();
        NoteEditSession& session = pane->session();
        QElapsedTimer deadline;
        deadline.start();
        while (session.isBodyPending() && deadline.elapsed() < 120'000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        RichTextView* found = pane->findChild<RichTextView*>();
        if (found == nullptr || session.isBodyPending())
            return;
        QTextDocument& shown = *found->document();
        while (!laidOutToTheEnd(shown) && deadline.elapsed() < 600'000)
            QApplication::processEvents();
        found->setFocus();
        found->moveCursor(QTextCursor::End);
        view = found;
    }
};

// Turns the event loop for at least `milliseconds`, and until nothing the pane or the store has
// under way is left.
void settle(NoteEditSession& session, ModelContext& context, int milliseconds)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < milliseconds || session.hasUnsavedEdits() || context.isWritingInBackground())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One burst of five keys and its way to the file, from the last key (milliseconds; -1 when a
// phase was not seen).
struct KeyBurst {
    double toFile = -1;      // the body with the last key committed, as another connection sees it
    double encodeStart = -1; // the session's autosave started on its worker
    double encoded = -1;     // its body back from the worker
    double written = -1;     // the store's worker done
};

// Types five keys 100 ms apart at the caret and waits until `watch` sees the body, five
// characters longer than `length`, in the file. None when it never arrives.
std::optional<KeyBurst> typeToTheFile(RichTextView& view, NoteEditSession& session, ModelContext& context,
                                      RowWatch& watch, qint64 length)
{
    watch.waitFor(length + 5);
    std::chrono::steady_clock::time_point lastKey;
    for (int key = 0; key < 5; ++key) {
        QTest::keyClick(&view, Qt::Key_A);
        lastKey = std::chrono::steady_clock::now();
        QElapsedTimer gap;
        gap.start();
        while (key < 4 && gap.elapsed() < 100)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    KeyBurst burst;
    bool wasEncoding = false;
    bool wasWriting = false;
    QElapsedTimer bound;
    bound.start();
    while ((!watch.reached() || context.isWritingInBackground() || session.isBackgroundWritePending())
           && bound.elapsed() < 60'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        const double now = millisecondsBetween(lastKey, std::chrono::steady_clock::now());
        const bool encoding = session.isBackgroundWritePending();
        const bool writing = context.isWritingInBackground();
        if (encoding && !wasEncoding && burst.encodeStart < 0)
            burst.encodeStart = now;
        if (!encoding && wasEncoding)
            burst.encoded = now;
        if (!writing && wasWriting)
            burst.written = now;
        wasEncoding = encoding;
        wasWriting = writing;
    }
    if (!watch.reached())
        return std::nullopt;
    burst.toFile = millisecondsBetween(lastKey, watch.at());
    return burst;
}

// The bursts' figures as counters: the medians, and the longest time to the file.
void countBursts(benchmark::State& state, const std::vector<KeyBurst>& bursts)
{
    const auto median = [&bursts](double KeyBurst::*phase) {
        std::vector<double> values;
        for (const KeyBurst& burst : bursts)
            values.push_back(burst.*phase);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    double longest = 0;
    for (const KeyBurst& burst : bursts)
        longest = std::max(longest, burst.toFile);
    state.counters["key_to_file_ms"] = median(&KeyBurst::toFile);
    state.counters["longest_ms"] = longest;
    state.counters["encode_start_ms"] = median(&KeyBurst::encodeStart);
    state.counters["encoded_ms"] = median(&KeyBurst::encoded);
    state.counters["written_ms"] = median(&KeyBurst::written);
}

// A store file at `path` holding one note with `text` for its body, its passages cut and saved;
// none when it cannot be made.
ModelContainerResult makeStoreWith(const QString& path, const AttributedText& text)
{
    auto made = ModelContainer::create(appEntities(), StoreConfiguration{false, path});
    if (!made.container)
        return {};
    ModelContext& context = made.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QString(), QStringLiteral("Large")));
    storeAttributedText(*note, text);
    ChunkingService::rechunk(*note, context);
    if (!context.save())
        return {};
    return made;
}

// From the last key typed in a note pane (as the app composes it, over a store file with its
// autosave) until the body with that key is committed to the file, wall time: a burst of five
// keys 100 ms apart at the end of a note of `lines` short lines (`rich` 1: four runs a line),
// its passages cut and saved first. Counters: the session's autosave starting (encode_start_ms),
// its body back from the worker (encoded_ms), the store's worker done (written_ms), all from the
// last key. 100 lines is the small note to compare with.
void BM_KeyToFile(benchmark::State& state)
{
    const AttributedText& text = shortLinesBody(int(state.range(0)), state.range(1) != 0);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    const ModelContainerResult made = makeStoreWith(path, text);
    if (!made.container) {
        state.SkipWithError("no store");
        return;
    }
    ModelContext& context = made.container->mainContext();
    Note* note = context.fetch<Note>().front();
    PaneOnNote shown(context, *note);
    if (shown.view == nullptr) {
        state.SkipWithError("the body was not shown");
        return;
    }
    NoteEditSession& session = shown.pane->session();
    RowWatch watch(path, note->storeKey());
    qint64 length = watch.storedLength();
    std::vector<KeyBurst> bursts;
    for (auto _ : state) {
        // Settled: nothing of the last iteration still on its way.
        settle(session, context, 1500);
        const std::optional<KeyBurst> burst = typeToTheFile(*shown.view, session, context, watch, length);
        if (!burst) {
            state.SkipWithError("the key never reached the file");
            return;
        }
        length += 5;
        state.SetIterationTime(burst->toFile / 1e3);
        bursts.push_back(*burst);
    }
    countBursts(state, bursts);
    state.counters["stored_MB"] = double(storedBytes(text).size()) / 1e6;
}
BENCHMARK(BM_KeyToFile)
    ->Args({ 100, 1 })
    ->Args({ 75'000, 0 })
    ->Args({ 75'000, 1 })
    ->ArgNames({ "lines", "rich" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same for the first autosave after opening: every iteration opens the store file anew (as
// a start of the app does), opens the note in a pane, waits `pause` ms after its body is shown
// and laid out (the user reading before typing), and types one burst. Its passages were cut
// and saved before. Same counters as BM_KeyToFile.
void BM_FirstKeysToFile(benchmark::State& state)
{
    const AttributedText& text = shortLinesBody(int(state.range(0)), state.range(1) != 0);
    const int pause = int(state.range(2));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    if (!makeStoreWith(path, text).container) {
        state.SkipWithError("no store");
        return;
    }
    std::vector<KeyBurst> bursts;
    for (auto _ : state) {
        DecodedBodyCache::shared().clear(); // as after a start
        auto opened = ModelContainer::create(appEntities(), StoreConfiguration{false, path});
        if (!opened.container || opened.container->mainContext().fetch<Note>().empty()) {
            state.SkipWithError("no store");
            return;
        }
        ModelContext& context = opened.container->mainContext();
        Note* note = context.fetch<Note>().front();
        std::optional<KeyBurst> burst;
        {
            PaneOnNote shown(context, *note);
            if (shown.view == nullptr) {
                state.SkipWithError("the body was not shown");
                return;
            }
            NoteEditSession& session = shown.pane->session();
            RowWatch watch(path, note->storeKey());
            const qint64 length = watch.storedLength();
            settle(session, context, pause);
            burst = typeToTheFile(*shown.view, session, context, watch, length);
        }
        // The pane left its note as it went: its passages are cut here (as at a quit) and saved
        // before the store closes.
        renewPassagesInFlightNow(context);
        context.save();
        if (!burst) {
            state.SkipWithError("the key never reached the file");
            return;
        }
        state.SetIterationTime(burst->toFile / 1e3);
        bursts.push_back(*burst);
    }
    countBursts(state, bursts);
}
BENCHMARK(BM_FirstKeysToFile)
    ->Args({ 100, 1, 1500 })
    ->Args({ 75'000, 0, 1500 })
    ->Args({ 75'000, 1, 1500 })
    ->ArgNames({ "lines", "rich", "pause" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The autosave's work on its worker for a body of `lines` short lines (`rich` 1: four runs a
// line), part by part, wall time: the snapshot put together (`assemble_ms`), the links found
// (`links_ms`), the body encoded as stored (`encode_ms`: rich text and plain text), the body
// put together freed (`free_ms`).
void BM_AutosaveEncodeParts(benchmark::State& state)
{
    const AttributedText& text = shortLinesBody(int(state.range(0)), state.range(1) != 0);
    EditorWindow window;
    window.editor->setAttributedText(text);
    QApplication::processEvents();
    // A key typed, as before an autosave: the snapshot is then made of the document's paragraphs.
    RichTextView* view = window.editor->textView();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    QTest::keyClick(view, Qt::Key_A);
    QApplication::processEvents();
    const BodySnapshot snapshot = window.editor->bodySnapshot();
    double assembleMs = 0;
    double linksMs = 0;
    double encodeMs = 0;
    double freeMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        AttributedText body = snapshot.assemble();
        assembleMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        benchmark::DoNotOptimize(linkedNoteIDs(body));
        linksMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        benchmark::DoNotOptimize(encodeNoteBody(body));
        encodeMs = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime((assembleMs + linksMs + encodeMs) / 1e3);
        clock.restart();
        { const AttributedText gone = std::move(body); }
        freeMs = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["assemble_ms"] = assembleMs;
    state.counters["links_ms"] = linksMs;
    state.counters["encode_ms"] = encodeMs;
    state.counters["free_ms"] = freeMs;
}
BENCHMARK(BM_AutosaveEncodeParts)
    ->Args({ 75'000, 0 })
    ->Args({ 75'000, 1 })
    ->ArgNames({ "lines", "rich" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
