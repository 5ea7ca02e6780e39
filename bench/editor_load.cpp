// The rich-text editor with a large note: loading a body of about 5 MB with 20 images into the
// editor, and typing one character at its end. Runs offscreen unless a display is chosen.
#include "LargeBody.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace pellora;

namespace {

const AttributedText& sharedBody()
{
    static const AttributedText text = bench::largeBody();
    return text;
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

void BM_LoadLargeBody(benchmark::State& state)
{
    const AttributedText& text = sharedBody();
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<EditorWindow>();
        state.ResumeTiming();
        window->editor->setAttributedText(text);
        QApplication::processEvents(); // lay out and draw the first screen
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["characters"] = text.length();
}
BENCHMARK(BM_LoadLargeBody)->Unit(benchmark::kMillisecond);

void BM_WriteIntoDocument(benchmark::State& state)
{
    // The bridge alone, without a view that lays the text out.
    for (auto _ : state) {
        BodyTextDocument document;
        writeBody(document, sharedBody());
        benchmark::DoNotOptimize(document.characterCount());
    }
}
BENCHMARK(BM_WriteIntoDocument)->Unit(benchmark::kMillisecond);

void BM_KeystrokeAtEnd(benchmark::State& state)
{
    EditorWindow window;
    window.editor->setAttributedText(sharedBody());
    window.editor->setSelectedRange(TextRange{sharedBody().length(), 0});
    window.editor->textView()->setFocus();
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(window.editor->textView(), Qt::Key_A);
        QApplication::processEvents(); // the change reaches the toolbar and the screen
    }
}
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMillisecond);

void BM_ReadBackAfterEdit(benchmark::State& state)
{
    // What an autosave pays once per pause in typing: the body out of the editor.
    EditorWindow window;
    window.editor->setAttributedText(sharedBody());
    for (auto _ : state) {
        state.PauseTiming();
        window.editor->setSelectedRange(TextRange{0, 0});
        QTest::keyClick(window.editor->textView(), Qt::Key_A);
        state.ResumeTiming();
        benchmark::DoNotOptimize(window.editor->attributedText());
    }
}
BENCHMARK(BM_ReadBackAfterEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
