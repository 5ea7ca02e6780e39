// Text recognition of one 2048 × 1536 photo of a printed page (24 lines of prose rendered at
// 40 px, JPEG quality 0.8, as a stored photo is), in-process through OCRService against the
// `tesseract` command (package tesseract-ocr) on the same file with the same settings (English,
// LSTM engine, automatic page layout). Target: in-process at least as fast as the command.
#include "photos/OCRService.h"
#include "photos/PhotoProcessing.h"
#include "photos/TesseractTextRecognizer.h"

#include "BenchSupport.h"
#include "PagePhoto.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using pellora::OCRService;

void BM_InProcess(benchmark::State& state)
{
    OCRService service(pellora::makeTesseractTextRecognizer());
    // The first recognition loads the language model; the app pays that once per run.
    qint64 characters = service.extractText(pellora::bench::pagePhoto(), pellora::RecognitionLevel::accurate,
                                            OCRService::defaultLanguages()).result().text.size();
    for (auto _ : state) {
        const OCRService::OCRResult result
            = service.extractText(pellora::bench::pagePhoto(), pellora::RecognitionLevel::accurate, OCRService::defaultLanguages()).result();
        characters = result.text.size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void BM_TesseractCommand(benchmark::State& state)
{
    const QString command = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (command.isEmpty()) {
        state.SkipWithError("the tesseract command is not installed (package tesseract-ocr)");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.jpg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(pellora::bench::pagePhoto());
    file.close();
    qint64 characters = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(command, { path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                                 QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("3") });
        process.waitForFinished(-1);
        characters = process.readAllStandardOutput().size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
