// Leaving a large note, the part after its pane is retired: the editor with its body (the
// document, its layout, the paragraphs kept for saving) is deleted, as the note pane's teardown
// deletes it. Offscreen, in a window with the formatting toolbar as a note pane shows them.
//   BM_EditorTeardown/<MB>/<kind>  a body of about that many megabytes: short lines (kind 0,
//                                  plain text of about 67 characters a line) or the rich body of
//                                  `editor_load` repeated (kind 1, formatting runs, lists,
//                                  images); laid out to its end, one key typed and the body read
//                                  back once (what an autosave does), then the window deleted.
// Counters: gui_thread_ms (the GUI thread's processor time from the deletion until its event
// loop has nothing left to do: what holds the window), freed_ms (wall time until the body's
// memory is given back, wherever that happens).
#include "LargeBody.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"

#include "BenchSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <time.h>

using namespace pellora;

namespace {

AttributedText shortLines(qsizetype megabytes)
{
    QRandomGenerator random(4242);
    QString text;
    text.reserve(megabytes << 20);
    for (int line = 1; text.size() < (megabytes << 20); ++line)
        text += QStringLiteral("%1. ").arg(line) + bench::randomWords(random, 8) + u'\n';
    return AttributedText(text);
}

AttributedText richBody(qsizetype megabytes)
{
    const AttributedText unit = bench::largeBody();
    AttributedText text;
    while (text.length() < (megabytes << 20))
        text.append(unit);
    return text;
}

void BM_EditorTeardown(benchmark::State& state)
{
    const AttributedText body = state.range(1) == 0 ? shortLines(state.range(0)) : richBody(state.range(0));
    double guiThread = 0, freed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window.get());
        auto* toolbar = new MacFormattingToolbar(true, window.get());
        auto* editor = new MacRichTextEditor(window.get());
        layout->addWidget(toolbar);
        layout->addWidget(editor, 1);
        window->show();
        editor->setAttributedText(body);
        // Laid out to its end, as a note shown for a while is (at most a minute).
        QTextDocument* document = editor->textView()->document();
        QDeadlineTimer layoutDeadline(60'000);
        while (!layoutDeadline.hasExpired()
               && (document->lastBlock().layout() == nullptr || document->lastBlock().layout()->lineCount() == 0))
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        editor->setSelectedRange(TextRange{body.length(), 0});
        QTest::keyClick(editor->textView(), Qt::Key_A);
        benchmark::DoNotOptimize(editor->bodySnapshot());
        QApplication::processEvents();
        const double before = bench::threadCpuMilliseconds();
        QElapsedTimer wall;
        wall.start();
        state.ResumeTiming();
        window.reset();
        QApplication::processEvents();
        state.PauseTiming();
        guiThread += bench::threadCpuMilliseconds() - before;
        QThreadPool::globalInstance()->waitForDone();
        freed += double(wall.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["gui_thread_ms"] = guiThread / double(state.iterations());
    state.counters["freed_ms"] = freed / double(state.iterations());
    state.counters["characters"] = double(body.length());
}
BENCHMARK(BM_EditorTeardown)
    ->Args({12, 0})
    ->Args({30, 0})
    ->Args({5, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
