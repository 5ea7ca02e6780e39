// Text recognition of one 2048 × 1536 photo of a printed page (24 lines of prose rendered at
// 40 px, JPEG quality 0.8, as a stored photo is), in-process through OCRService against the
// `tesseract` command (package tesseract-ocr) on the same file with the same settings (English,
// LSTM engine, automatic page layout). Target: in-process at least as fast as the command.
#include "photos/OCRService.h"
#include "photos/PhotoProcessing.h"
#include "photos/TesseractTextRecognizer.h"

#include "BenchSupport.h"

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

QByteArray pagePhoto()
{
    const QStringList words = { QStringLiteral("the"),     QStringLiteral("invoice"), QStringLiteral("budget"),
                                QStringLiteral("review"),  QStringLiteral("garden"),  QStringLiteral("quarterly"),
                                QStringLiteral("planning"), QStringLiteral("of"),     QStringLiteral("and"),
                                QStringLiteral("meeting"), QStringLiteral("with"),    QStringLiteral("notes"),
                                QStringLiteral("customer"), QStringLiteral("deadline"), QStringLiteral("team"),
                                QStringLiteral("2024"),    QStringLiteral("42.50"),   QStringLiteral("project") };
    QRandomGenerator random(4217);
    QImage page(2048, 1536, QImage::Format_RGB32);
    page.fill(QColor(250, 248, 240));
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 24; ++line) {
        QString text;
        while (text.size() < 70)
            text += words[random.bounded(words.size())] + QLatin1Char(' ');
        painter.drawText(80, 90 + line * 60, text.trimmed());
    }
    painter.end();
    return *pellora::jpegData(page, pellora::storedImageQuality);
}

const QByteArray& photo()
{
    static const QByteArray bytes = pagePhoto();
    return bytes;
}

void BM_InProcess(benchmark::State& state)
{
    OCRService service(pellora::makeTesseractTextRecognizer());
    // The first recognition loads the language model; the app pays that once per run.
    qint64 characters = service.extractText(photo(), pellora::RecognitionLevel::accurate,
                                            OCRService::defaultLanguages()).result().text.size();
    for (auto _ : state) {
        const OCRService::OCRResult result
            = service.extractText(photo(), pellora::RecognitionLevel::accurate, OCRService::defaultLanguages()).result();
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
    file.write(photo());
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
