// A note of sixteen 5000 × 5000 photos, each shown 500 points wide, scrolled through in the
// editor from top to bottom, offscreen: the resident memory at its peak and at the end, and the
// time to draw one scroll step. See bench/README.md.
#include "richtext/document/AttributedText.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "support/ImageBytes.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

using namespace pellora;

namespace {

constexpr int photoCount = 16;
constexpr int photoPixels = 5000;

// One photo's bytes (a gradient as JPEG), made once; every attachment holds them.
const QByteArray& photoBytes()
{
    // Encoded on the first call, which photosBody makes before the benchmark loop, so neither the
    // time nor the memory of encoding falls inside the scroll figures.
    static const QByteArray bytes = [] {
        // At 4 bytes a pixel this takes 5000 × 5000 × 4 = 100 million bytes, given up when the
        // lambda returns.
        QImage image(photoPixels, photoPixels, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, photoPixels, photoPixels);
        gradient.setColorAt(0, QColor(20, 90, 160));
        gradient.setColorAt(1, QColor(230, 180, 60));
        painter.fillRect(image.rect(), gradient);
        // The painter has to let go of the image before it is read for encoding.
        painter.end();
        return test::encodedImage(image, "JPEG", 85);
    }();
    return bytes;
}

AttributedText photosBody()
{
    AttributedText text;
    TextAttributes words;
    for (int i = 0; i < photoCount; ++i) {
        text.append(QStringLiteral("Photo %1 of the site visit.\n").arg(i + 1), words);
        TextAttributes photo;
        photo.attachment = TextAttachment{QStringLiteral("image.jpg"), photoBytes(), 500, 500};
        // U+FFFC, the object replacement character, is the one character of text that carries the
        // attachment.
        text.append(QString(QChar(0xFFFC)), photo);
        text.append(QStringLiteral("\n"), words);
    }
    return text;
}

void BM_ScrollThroughPhotos(benchmark::State& state)
{
    const AttributedText body = photosBody();
    double baseline = 0, peak = 0, end = 0, stepMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window.get());
        auto* editor = new MacRichTextEditor(window.get());
        layout->addWidget(editor);
        window->show();
        editor->setAttributedText(body);
        // Handles the events queued by showing and filling the window, so that work comes before
        // the baseline.
        QApplication::processEvents();
        baseline = bench::resetPeakMemory();
        state.ResumeTiming();

        RichTextView* view = editor->textView();
        QScrollBar* bar = view->verticalScrollBar();
        int steps = 0;
        QElapsedTimer timer;
        timer.start();
        // Half a page a step, cut off at the maximum so the bottom is drawn too: with a page step
        // of 600 and a maximum of 1000 the values are 0, 300, 600, 900, 1000. The maximum is read
        // afresh each time, so a range that changes while scrolling is followed.
        for (int value = 0;; value = std::min(bar->maximum(), value + bar->pageStep() / 2)) {
            bar->setValue(value);
            // repaint() draws before it returns; update() would only queue the drawing, outside
            // the timer.
            view->viewport()->repaint();
            ++steps;
            if (value >= bar->maximum())
                break;
        }
        // The loop draws before it tests for the end, so steps is at least 1 even when nothing
        // scrolls.
        stepMs = double(timer.nsecsElapsed()) / 1e6 / steps;
        // Both readings come before the window is deleted, while the editor still holds its
        // memory.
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
BENCHMARK(BM_ScrollThroughPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
