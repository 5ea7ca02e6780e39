// The rich-text editor with a large note: loading a body of about 5 MB with 20 images into the
// editor, and typing one character at its end; the memory of scrolling through a note of
// sixteen 5000 × 5000 photos; and pasting deeply nested HTML. Runs offscreen unless a display
// is chosen.
#include "LargeBody.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/PastedHtmlBounds.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "support/ImageBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "BenchSupport.h"
#include "EditorWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace pellora;

namespace {

const AttributedText& sharedBody()
{
    static const AttributedText text = bench::largeBody();
    return text;
}

using bench::EditorWindow;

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

void BM_ScrollThroughPhotos(benchmark::State& state)
{
    // From top to bottom, half a page a step, each step drawn; memory counted from the first screen.
    const AttributedText body = bench::photosBody(double(state.range(0)));
    double baseline = 0, peak = 0, end = 0, stepMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<EditorWindow>();
        window->editor->setAttributedText(body);
        QApplication::processEvents();
        baseline = bench::resetPeakMemory();
        state.ResumeTiming();
        RichTextView* view = window->editor->textView();
        QScrollBar* bar = view->verticalScrollBar();
        int steps = 0;
        QElapsedTimer timer;
        timer.start();
        for (int value = 0;; value = std::min(bar->maximum(), value + bar->pageStep() / 2)) {
            bar->setValue(value);
            view->viewport()->repaint();
            ++steps;
            if (value >= bar->maximum())
                break;
        }
        stepMs = double(timer.nsecsElapsed()) / 1e6 / steps;
        peak = bench::statusMegabytes("VmHWM:");
        end = bench::statusMegabytes("VmRSS:");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rss_before_MB"] = baseline;
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_at_end_MB"] = end;
    state.counters["ms_per_scroll_step"] = stepMs;
}
BENCHMARK(BM_ScrollThroughPhotos)->Arg(500)->Arg(5000)->ArgName("bounds")->Unit(benchmark::kMillisecond)->Iterations(1);

// `depth` levels of nesting around one bold word, as a hostile page's clipboard holds them:
// divs (`kind` 0), lists in list items (1, two elements a level) or tables in cells (2, three).
QString nestedHtml(int depth, int kind = 0)
{
    // Kind 3: a row closed at once, then a stray cell's table ended outside any cell: Qt's
    // builder nests one table frame a unit while its tree of elements stays flat.
    static const char* const opening[] = {"<div>", "<ul><li>", "<table><tr><td>", "<tr/><td></table>"};
    static const char* const closing[] = {"</div>", "</li></ul>", "</td></tr></table>", ""};
    return QString::fromLatin1(opening[kind]).repeated(depth) + QStringLiteral("<b>word</b>")
           + QString::fromLatin1(closing[kind]).repeated(depth);
}

// `count` images of `side` × `side` embedded as data: URLs, each a different colour, in one
// paragraph.
QString imagesHtml(int count, int side = 8)
{
    QString html = QStringLiteral("<p>");
    for (int i = 0; i < count; ++i) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(QRgb(0xff000000u | quint32(i * 2654435761u >> 8))));
        html += QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                    .arg(QString::fromLatin1(test::encodedImage(image, "PNG").toBase64()));
    }
    return html + QStringLiteral("</p>");
}

// Pastes `html` into the empty note of `window`: through the editor's paste (`throughEditor`),
// or Qt's HTML reader alone, which every paste of HTML went through before its size and depth
// were measured.
void pasteHtml(benchmark::State& state, EditorWindow& window, const QString& html, bool throughEditor)
{
    state.PauseTiming();
    window.editor->setAttributedText(AttributedText());
    auto* mime = new QMimeData;
    mime->setHtml(html);
    QApplication::clipboard()->setMimeData(mime);
    QApplication::processEvents();
    state.ResumeTiming();
    if (throughEditor) {
        window.editor->textView()->paste();
        QApplication::processEvents();
    } else {
        QTextDocument document;
        document.setHtml(html);
        benchmark::DoNotOptimize(document.characterCount());
    }
}

// HTML of `depth` levels of nesting (`kind`: 0 divs, 1 lists, 2 tables, 3 tables Qt's builder
// nests in a flat tree; `editor` 1: the editor's paste; 0: Qt's reader alone).
void BM_PasteNestedHtml(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const QString html = nestedHtml(depth, static_cast<int>(state.range(2)));
    EditorWindow window;
    for (auto _ : state)
        pasteHtml(state, window, html, state.range(1) != 0);
    state.counters["depth"] = depth;
}
BENCHMARK(BM_PasteNestedHtml)
    ->ArgsProduct({ { 256, 1'000, 2'000, 4'000, 8'000 }, { 0, 1 }, { 0 } })
    ->Args({ 100'000, 1, 0 })
    ->ArgsProduct({ { 1'000, 2'000, 4'000 }, { 0 }, { 1, 2 } })
    ->ArgsProduct({ { 1'000, 2'000, 4'000, 12'000, 25'000 }, { 1 }, { 1, 2 } })
    ->ArgsProduct({ { 1'000, 4'000 }, { 0, 1 }, { 3 } })
    ->ArgNames({ "depth", "editor", "kind" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// HTML of `images` embedded images (`editor` 1: the editor's paste; 0: Qt's reader alone).
void BM_PasteImages(benchmark::State& state)
{
    const QString html = imagesHtml(static_cast<int>(state.range(0)));
    EditorWindow window;
    for (auto _ : state)
        pasteHtml(state, window, html, state.range(1) != 0);
}
BENCHMARK(BM_PasteImages)
    ->ArgsProduct({ { 500, 1'000, 2'000, 4'000 }, { 0, 1 } })
    ->ArgNames({ "images", "editor" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The widest HTML the editor still reads as formatted text, at each of its bounds: paragraphs
// up to the element bound (`shape` 0), lists nested to the depth bound over and over up to the
// element bound (1), images up to the image bound (2), text up to the text bound in
// paragraphs up to the element bound (3), all of that text in one paragraph (4), and images
// wider than a body shows them, which a paste redraws smaller, up to the bound on their pixels
// (5).
QString widestHtml(int shape)
{
    const PastedHtmlLimits limits;
    switch (shape) {
    case 0: return QStringLiteral("<p>line</p>").repeated(static_cast<int>(limits.maxElements));
    case 1: {
        const QString deepest = nestedHtml(limits.maxDepth / 2 - 1, 1); // and the b inside
        const int elementsEach = limits.maxDepth - 2 + 1;
        return deepest.repeated(static_cast<int>(limits.maxElements) / elementsEach);
    }
    case 2: return imagesHtml(static_cast<int>(limits.maxImages));
    case 5: return imagesHtml(static_cast<int>(limits.maxWideImagePixels / 1'000'000), 1000);
    case 4:
        return QStringLiteral("<p>")
               + QStringLiteral("words of a pasted page ").repeated(int(limits.maxTextCharacters / 23)).left(int(limits.maxTextCharacters));
    default: {
        const int paragraphs = static_cast<int>(limits.maxElements);
        const int characters = static_cast<int>(limits.maxTextCharacters / paragraphs) - 1;
        const QString words = QStringLiteral("words of a pasted page ").repeated(characters / 23 + 1).left(characters);
        return (QStringLiteral("<p>") + words).repeated(paragraphs);
    }
    }
}

void BM_PasteWidestFormatted(benchmark::State& state)
{
    const QString html = widestHtml(static_cast<int>(state.range(0)));
    EditorWindow window;
    for (auto _ : state)
        pasteHtml(state, window, html, true);
}
BENCHMARK(BM_PasteWidestFormatted)->DenseRange(0, 5)->ArgName("shape")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
