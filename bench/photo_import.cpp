// The GUI thread's share of importing one 12-megapixel photo (4000 × 3000 JPEG) into a note:
// `BM_GuiThreadWorkBefore` is what that thread did per photo when the file was read and the
// stored image and thumbnail were made on it (decode, two shrinks and two JPEG encodings, and
// the pending cell's shrink); `BM_GuiThreadWithWorkers` is the GUI thread's processor time for
// the same photo now, from the chosen file to the attached record, with the reading and
// preparing done on the text recognition's workers (wall time to the attached record as a
// counter). Both report milliseconds per photo.
#include "photos/OCRService.h"
#include "photos/PendingPhotoList.h"
#include "photos/PhotoOCRRunner.h"
#include "photos/PhotoProcessing.h"
#include "photos/RecognitionImage.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"

#include "BenchSupport.h"
#include "PagePhoto.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <ctime>

namespace {

using namespace pellora;

// Photo-like content (soft gradients and many small shapes), so decoding and encoding do the
// work a camera picture asks of them.
QString writeTwelveMegapixelPhoto(const QTemporaryDir& folder)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(90, 140, 200));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(1207);
    for (int i = 0; i < 4000; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(random.bounded(4000), random.bounded(3000), 10 + random.bounded(60), 10 + random.bounded(60));
    }
    painter.end();
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    image.save(path, "JPEG", 92);
    return path;
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_GuiThreadWorkBefore(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = writeTwelveMegapixelPhoto(folder);
    for (auto _ : state) {
        const std::optional<QImage> image = loadImageFile(path);
        benchmark::DoNotOptimize(jpegData(downscaledImage(*image, storedImageMaxDimension), storedImageQuality));
        benchmark::DoNotOptimize(jpegData(downscaledImage(*image, thumbnailMaxDimension), thumbnailQuality));
        benchmark::DoNotOptimize(image->scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_GuiThreadWorkBefore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Reads nothing: the benchmark times the photo's way, not the recognition.
class NoTextRecognizer final : public TextRecognizer {
public:
    RecognitionOutput recognize(const QImage&, const RecognitionRequest&) override { return {}; }
};

void BM_GuiThreadWithWorkers(benchmark::State& state)
{
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(writeTwelveMegapixelPhoto(folder));
    auto container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    OCRService service(std::make_shared<NoTextRecognizer>());
    PhotoOCRRunner runner(context, service);
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("Holiday")));
    double wallMs = 0;
    for (auto _ : state) {
        PendingPhotoList pending;
        pending.setWorkers(&service);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        // The event loop sleeps until the photo arrives, as the app's does.
        QEventLoop arrival;
        QObject::connect(&pending, &PendingPhotoList::changed, &arrival, &QEventLoop::quit);
        pending.importFiles({ url }, 10);
        arrival.exec();
        runner.attachPhotos(*note, pending.photos());
        pending.clear();
        state.SetIterationTime(threadCpuSeconds() - cpuStart);
        wallMs += static_cast<double>(wall.nsecsElapsed()) / 1e6;
        test::processEventsUntil([&runner] { return runner.runningCount() == 0; });
    }
    state.counters["wall_ms"] = wallMs / static_cast<double>(state.iterations());
}
// A fixed count: the manual time (the GUI thread's share) is far below the wall time.
BENCHMARK(BM_GuiThreadWithWorkers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
