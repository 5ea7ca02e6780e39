// A ten-minute meeting recording (espeak-ng speech, stored as 48 kHz stereo AAC) transcribed the
// way the meeting recorder transcribes an audio file (FFmpeg decoding to 16 kHz mono, then the
// recogniser layer with the file settings) against one plain whisper_full call on the same
// decoded samples, model and threads. Each iteration runs both, taking turns at going first.
// See bench/README.md.
#include "platform/AudioFileDecoder.h"
#include "speech/DecodingOptions.h"
#include "speech/SpeechRecognizer.h"
#include "support/SpokenAudio.h"
#include "support/TestEnvironment.h"
#include "support/TestMedia.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"
#include "PlainWhisperParams.h"

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
// At 16 kHz this is 9,600,000 samples. The counters below work from the number of samples actually
// decoded, not from this figure.
constexpr double meetingSeconds = 600.0;

// Lets a unique_ptr own a context from whisper's C API, so the early exits and the end of the
// benchmark release it the same way.
struct ContextFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

// The cached model and meeting paths point into this folder, so it has to outlive them. It is
// first built inside their initialisers, and is therefore destroyed after them at exit.
pellora::test::TemporaryFolder& scratch()
{
    static pellora::test::TemporaryFolder folder;
    return folder;
}

// Whisper tiny's shape (384 wide, 6 heads, 4 + 4 layers) with random weights, generated once.
QString modelFolder()
{
    // The lambda runs once and its outcome is kept, failure included: an empty path means the
    // model could not be written, and later calls do not try again.
    static const QString path = [] {
        const QString folder = QDir(scratch().path()).filePath(QStringLiteral("model"));
        QDir().mkpath(folder);
        pellora::test::TinyWhisperOptions shape;
        shape.state = 384;
        shape.heads = 6;
        shape.encoderLayers = 4;
        shape.decoderLayers = 4;
        // The benchmark opens this same file name for the plain context, so a rename here must be
        // made there too.
        const QString file = QDir(folder).filePath(QStringLiteral("ggml-tiny.en.bin"));
        return pellora::test::writeTinyWhisperModel(file, shape) ? folder : QString();
    }();
    return path;
}

// The meeting as a recorder of the day would store it: 48 kHz stereo AAC in an MPEG-4 file.
QString meetingFile()
{
    static const QString path = [] {
        const std::vector<float> speech = pellora::test::spokenAudio16k(
            QStringLiteral("Thanks everyone for joining. Let's go over the launch plan, the budget review and who "
                           "calls the vendor before Friday."),
            meetingSeconds);
        const QString wav = QDir(scratch().path()).filePath(QStringLiteral("meeting.wav"));
        const QString m4a = QDir(scratch().path()).filePath(QStringLiteral("meeting.m4a"));
        if (speech.empty() || !pellora::test::writeMonoWav(wav, speech, 16000))
            return QString();
        // The 16 kHz mono speech is upsampled and spread over two channels, which gives the timed
        // decode a real downmix and a three-to-one resampling to do.
        return pellora::test::runFfmpeg({QStringLiteral("-i"), wav, QStringLiteral("-ac"), QStringLiteral("2"),
                                         QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-c:a"),
                                         QStringLiteral("aac"), m4a})
                   ? m4a
                   : QString();
    }();
    return path;
}

// Both sides start from these options: the recogniser takes them as they are and plainParams()
// translates them, so a change here reaches both and the ratio still compares like with like.
pellora::DecodingOptions options(int threads)
{
    return pellora::bench::cappedForRandomWeights(pellora::DecodingOptions::fileTranscription(), threads);
}

whisper_full_params plainParams(int threads)
{
    return pellora::bench::plainWhisperParams(options(threads));
}

void BM_TenMinuteMeetingFile(benchmark::State& state)
{
    pellora::test::silenceModelLogging();
    const int threads = int(state.range(0));
    // The first calls also generate the files, which keeps that work ahead of the timed loop.
    if (modelFolder().isEmpty() || meetingFile().isEmpty()) {
        state.SkipWithError("the benchmark model or meeting file could not be made");
        return;
    }
    QFuture<std::shared_ptr<pellora::SpeechRecognizer>> loading = pellora::SpeechRecognizer::load(modelFolder());
    loading.waitForFinished();
    const std::shared_ptr<pellora::SpeechRecognizer> recognizer = loading.result();

    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    // The named byte array keeps the encoded path alive while whisper reads it through
    // constData().
    const QByteArray file = QFile::encodeName(QDir(modelFolder()).filePath(QStringLiteral("ggml-tiny.en.bin")));
    std::unique_ptr<whisper_context, ContextFree> plain(
        whisper_init_from_file_with_params(file.constData(), contextParams));
    const whisper_full_params params = plainParams(threads);
    const std::atomic<bool> notCancelled{false};
    // Decoded once, before timing, so the plain side pays nothing for decoding.
    const std::vector<float> samples = pellora::decodeAudioFile(meetingFile(), {}, notCancelled);

    double oursSeconds = 0;
    double decodeSeconds = 0;
    double plainSeconds = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // The clock spans decoding and recognition. The decoding share is also summed separately,
        // so that it can be subtracted at the end.
        const auto runOurs = [&] {
            const auto start = Clock::now();
            std::vector<float> decoded = pellora::decodeAudioFile(meetingFile(), {}, notCancelled);
            decodeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            auto cancel = std::make_shared<std::atomic<bool>>(false);
            QFuture<pellora::TranscriptionResult> result =
                recognizer->transcribe(std::move(decoded), options(threads), [](int) {}, cancel);
            // result() blocks until the transcription has finished, so the clock is read after the
            // work and not just after it was queued.
            benchmark::DoNotOptimize(result.result().segments.size());
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            oursSeconds += seconds;
            return seconds;
        };
        const auto runPlain = [&] {
            const auto start = Clock::now();
            whisper_full(plain.get(), params, samples.data(), int(samples.size()));
            benchmark::DoNotOptimize(whisper_full_n_segments(plain.get()));
            plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        };
        double ours = 0;
        pellora::bench::inTurns(oursFirst, [&] { ours = runOurs(); }, runPlain);
        // Only our run counts as the iteration's time; the plain run shows up in the counters
        // alone.
        state.SetIterationTime(ours);
    }
    // Audio seconds over all iterations: 9,600,000 samples / 16,000 × 4 iterations = 2,400. If our
    // runs took 60 s in total, the realtime factor would be 40.
    const double audioSeconds = double(samples.size()) / 16000.0 * double(state.iterations());
    state.counters["ours_realtime_factor"] = audioSeconds / oursSeconds;
    state.counters["plain_realtime_factor"] = audioSeconds / plainSeconds;
    state.counters["decode_seconds"] = decodeSeconds / double(state.iterations());
    state.counters["ratio"] = plainSeconds / oursSeconds; // ours (decoding included) as fast as plain: 1
    // With 40 s plain and 50 s ours, 10 s of it decoding, the ratio is 0.8 and this one is 1.0.
    state.counters["ratio_without_decoding"] = plainSeconds / (oursSeconds - decodeSeconds);
}
// The argument is the thread count. An even number of iterations lets each side go first equally
// often.
BENCHMARK(BM_TenMinuteMeetingFile)->Arg(4)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    pellora::test::isolateProcessForTests();
    return pellora::bench::runBenchmarks(argc, argv);
}
