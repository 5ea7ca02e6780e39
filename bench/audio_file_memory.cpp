// Memory of reading audio files for transcription: files whose header states more than the
// longest recording transcribed (ten hours of silence as FLAC, 8 MB of WAV declaring one sample
// a second), and an hour-long recording read whole. Peak resident memory of each read, counted
// afresh. See bench/README.md.
#include "platform/AudioFileDecoder.h"
#include "support/TestEnvironment.h"
#include "support/TestMedia.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// A function static, so the folder is made on first use and stays until the program exits; the
// paths cached by the functions below remain usable from one benchmark to the next.
pellora::test::TemporaryFolder& scratch()
{
    static pellora::test::TemporaryFolder folder;
    return folder;
}

// Silence made by ffmpeg's null source, stored as FLAC.
QString silenceFlac(const QString& name, int rate, int channels, int seconds)
{
    const QString path = scratch().filePath(name);
    const bool made = pellora::test::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("anullsrc=r=%1:cl=%2").arg(rate).arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo")),
         QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:a"), QStringLiteral("flac"), path});
    // An empty path stands for a failed ffmpeg run; the benchmark tests for it and skips.
    return made ? path : QString();
}

QString tenHoursOfSilence()
{
    // 36,000 seconds at 16,000 samples a second is 576 million samples. The static runs ffmpeg
    // once, and a failure is kept too, not retried.
    static const QString path = silenceFlac(QStringLiteral("ten-hours.flac"), 16000, 1, 10 * 3600);
    return path;
}

QString wavDeclaringOneHertz()
{
    static const QString path = [] {
        const QString file = scratch().filePath(QStringLiteral("one-hertz.wav"));
        // 4,194,304 samples of two bytes make 8 MB. At one sample a second they declare about 48
        // days, so resampling to 16 kHz would yield some 67 billion samples.
        return pellora::test::writePcm16Wav(file, std::vector<int16_t>(4 * 1024 * 1024, 0), 1, 1) ? file : QString();
    }();
    return path;
}

QString oneHourRecording()
{
    static const QString path = silenceFlac(QStringLiteral("one-hour.flac"), 44100, 2, 3600);
    return path;
}

// Takes a function, not a path, so that a file is made when its benchmark runs, and before the
// timed loop.
void BM_ReadAudioFile(benchmark::State& state, QString (*file)())
{
    const QString path = file();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    const std::atomic<bool> notCancelled{false};
    double baseline = 0, peak = 0, seconds = 0, refused = 0, ms = 0;
    for (auto _ : state) {
        // Must come after the file is made and right before the read, or the peak could include
        // earlier work.
        baseline = pellora::bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        try {
            const std::vector<float> samples = pellora::decodeAudioFile(path, {}, notCancelled);
            // Counts 16,000 samples to the second: 57,600,000 samples give 3,600.
            seconds = double(samples.size()) / 16000;
            refused = 0;
        } catch (const pellora::AudioFileFailure&) {
            // A refusal is a valid result: seconds stays 0 if no read succeeded. Other exceptions
            // are not caught here.
            refused = 1;
        }
        ms = double(timer.nsecsElapsed()) / 1e6;
        // The samples are already freed here, but VmHWM is a high-water mark and still includes
        // them.
        peak = pellora::bench::statusMegabytes("VmHWM:");
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1048576.0;
    state.counters["rss_before_MB"] = baseline;
    state.counters["peak_rss_MB"] = peak;
    state.counters["decoded_seconds"] = seconds;
    state.counters["refused"] = refused;
    state.counters["read_ms"] = ms;
}
BENCHMARK_CAPTURE(BM_ReadAudioFile, ten_hours_of_silence_flac, &tenHoursOfSilence)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ReadAudioFile, wav_declaring_1_hz, &wavDeclaringOneHertz)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ReadAudioFile, one_hour_stereo_flac, &oneHourRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
