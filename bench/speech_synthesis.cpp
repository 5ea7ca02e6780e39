// Speech synthesis of one paragraph of 50 to 2,000 words (sentences of 4 to 23 words): in-process through the espeak-ng
// engine (all samples and word events in a stream) against the `espeak-ng` command (package
// espeak-ng) writing the same text to a WAV file, same voice and rate, the two taking turns.
// Counters: ours_ms and command_ms (whole paragraph), ratio (command / ours: at least 0.95
// means ours is no slower), first_sample_ms (from the request to the first samples, what a
// listener waits for), audio_s (length of the speech).
#include "speech/EspeakSynthesisEngine.h"
#include "speech/SpeechStream.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using pellora::SpeechStream;

constexpr int kWordsPerMinute = 175;

QString paragraph(int words)
{
    QRandomGenerator random(34);
    return pellora::bench::randomSentences(random, words);
}

struct Synthesis {
    double firstSampleSeconds = 0;
    double wholeSeconds = 0;
    double audioSeconds = 0;
};

Synthesis synthesizeInProcess(pellora::SpeechSynthesisEngine& engine, const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    const auto stream = std::make_shared<SpeechStream>();
    engine.synthesize(text, QStringLiteral("en-us"), kWordsPerMinute, stream);
    Synthesis result;
    SpeechStream::Extent extent = stream->waitPast(0);
    result.firstSampleSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Read as a player with a second of buffer does, without waiting for the sound to be heard.
    std::vector<float> buffer;
    long long read = 0;
    for (;;) {
        buffer.resize(size_t(extent.samples - read));
        stream->read(buffer);
        read = extent.samples;
        if (extent.finished)
            break;
        extent = stream->waitPast(read + extent.sampleRate);
    }
    result.wholeSeconds = double(timer.nsecsElapsed()) / 1e9;
    result.audioSeconds = extent.sampleRate > 0 ? double(extent.samples) / extent.sampleRate : 0;
    return result;
}

void BM_SpeechSynthesis(benchmark::State& state)
{
    const QString command = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (command.isEmpty()) {
        state.SkipWithError("the espeak-ng command is not installed (package espeak-ng)");
        return;
    }
    const QString text = paragraph(int(state.range(0)));
    QTemporaryDir folder;
    const QString textPath = folder.filePath(QStringLiteral("paragraph.txt"));
    QFile textFile(textPath);
    textFile.open(QIODevice::WriteOnly);
    textFile.write(text.toUtf8());
    textFile.close();
    const QStringList arguments = {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                   QString::number(kWordsPerMinute), QStringLiteral("-w"),
                                   folder.filePath(QStringLiteral("paragraph.wav")), QStringLiteral("-f"), textPath};

    const std::shared_ptr<pellora::SpeechSynthesisEngine> engine = pellora::espeakSynthesisEngine();
    synthesizeInProcess(*engine, QStringLiteral("Warm up.")); // the app starts its engine once per run
    double ours = 0, theirs = 0, first = 0, audio = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        Synthesis synthesis;
        double commandSeconds = 0;
        pellora::bench::inTurns(
            oursFirst, [&] { synthesis = synthesizeInProcess(*engine, text); },
            [&] {
                QElapsedTimer timer;
                timer.start();
                QProcess process;
                process.start(command, arguments);
                process.waitForFinished(-1);
                commandSeconds = double(timer.nsecsElapsed()) / 1e9;
            });
        ours += synthesis.wholeSeconds;
        theirs += commandSeconds;
        first += synthesis.firstSampleSeconds;
        audio = synthesis.audioSeconds;
        state.SetIterationTime(synthesis.wholeSeconds);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = ours / runs * 1000;
    state.counters["command_ms"] = theirs / runs * 1000;
    state.counters["ratio"] = ours > 0 ? theirs / ours : 0;
    state.counters["first_sample_ms"] = first / runs * 1000;
    state.counters["audio_s"] = audio;
}
BENCHMARK(BM_SpeechSynthesis)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
