// Typing anywhere in a large note and opening it, in the editor as a note pane shows it,
// offscreen: bodies of short lines (5 MB, 12 MB and 30 MB of stored text) plain or with a
// formatting run every few words. Figures are the GUI thread's own processor time.
#include "LargeBody.h"
#include "notes/DecodedBodyCache.h"
#include "richtext/document/RtfdDocument.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/PreparedBodyDocument.h"
#include "richtext/editing/BodyDocumentLayout.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/body/NoteBody.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <memory>

using namespace pellora;

namespace {

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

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
    const TextAttributes plain = bench::body();
    const TextAttributes bold = bench::body(15, true);
    const TextAttributes italic = bench::body(15, false, true);
    TextAttributes coloured = bench::body();
    coloured.colorRole = ColorRole::custom;
    coloured.color = QColor(200, 40, 40);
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

// A window with the toolbar and the editor, as a note pane shows them.
struct EditorWindow {
    EditorWindow()
    {
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        toolbar = new MacFormattingToolbar(true, &window);
        editor = new MacRichTextEditor(&window);
        layout->addWidget(toolbar);
        layout->addWidget(editor, 1);
        QObject::connect(editor, &MacRichTextEditor::formattingStateChanged, toolbar,
                         &MacFormattingToolbar::setFormattingState);
        window.show();
        QApplication::processEvents();
    }

    QWidget window;
    MacFormattingToolbar* toolbar = nullptr;
    MacRichTextEditor* editor = nullptr;
};

struct Opening {
    double workerMs = 0;   // decoding the stored bytes and writing the document, on a worker
    double adoptMs = 0;    // the GUI thread's step that shows it
    double longestStepMs = 0; // the GUI thread's longest event-loop turn after that
    double loadedMs = 0;   // wall time from the click until no loading step is left
    int steps = 0;
};

bool laidOutToTheEnd(QTextDocument& document)
{
    if (const auto* body = qobject_cast<const BodyDocumentLayout*>(document.documentLayout()))
        return body->isComplete();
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
    auto ready = std::async(std::launch::async, [&stored, recipe, gui] {
        std::optional<AttributedText> body = decodeLargeBody(stored, 15);
        auto document = prepareBodyDocument(*body, recipe, gui);
        return std::pair{std::move(*body), std::move(document)};
    });
    auto [body, document] = ready.get();
    opening.workerMs = double(clock.nsecsElapsed()) / 1e6;
    double before = threadMilliseconds();
    window.editor->setAttributedText(body, document);
    QApplication::processEvents();
    opening.adoptMs = threadMilliseconds() - before;
    QTextDocument& shown = *window.editor->textView()->document();
    QElapsedTimer deadline;
    deadline.start();
    while (!laidOutToTheEnd(shown) && deadline.elapsed() < 600'000) {
        before = threadMilliseconds();
        QApplication::processEvents();
        opening.longestStepMs = std::max(opening.longestStepMs, threadMilliseconds() - before);
        ++opening.steps;
    }
    // A last turn or two for what the end of the layout sends (its size, the scroll bar).
    for (int i = 0; i < 3; ++i) {
        before = threadMilliseconds();
        QApplication::processEvents();
        opening.longestStepMs = std::max(opening.longestStepMs, threadMilliseconds() - before);
    }
    opening.loadedMs = double(clock.nsecsElapsed()) / 1e6;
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
        const double before = threadMilliseconds();
        QTest::keyClick(view, Qt::Key_A);
        QApplication::processEvents(); // the change reaches the toolbar and the screen
        const double spent = threadMilliseconds() - before;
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

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
