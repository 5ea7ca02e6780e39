// Thirty seconds of espeak-ng speech transcribed by the app's recogniser layer
// (SpeechRecognizer over its whisper.cpp adapter) against one plain whisper_full call on the
// same model, threads and decoding settings. Each iteration runs both, taking turns at going
// first. See bench/README.md.
#include "speech/DecodingOptions.h"
#include "speech/SpeechRecognizer.h"
#include "support/SpokenAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"
#include "PlainWhisperParams.h"

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// unique_ptr calls this only for a non-null context, and whisper_free then releases the model
// along with its state.
struct ContextFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

// Whisper tiny's shape (384 wide, 6 heads, 4 + 4 layers) with random weights, generated once.
const QString& modelFolder()
{
    // Declared before path, because path's initialiser writes the model into this folder.
    static pellora::test::TemporaryFolder folder;
    // Runs on the first call only, so both thread counts share one model file. An empty path
    // stands for a failed write, and the benchmark checks for it.
    static const QString path = [] {
        pellora::test::TinyWhisperOptions shape;
        shape.state = 384;
        shape.heads = 6;
        shape.encoderLayers = 4;
        shape.decoderLayers = 4;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("ggml-tiny.en.bin"));
        return pellora::test::writeTinyWhisperModel(file, shape) ? folder.path() : QString();
    }();
    return path;
}

const std::vector<float>& thirtySecondsOfSpeech()
{
    // Made once and kept, and first asked for outside the timed loop, so speech synthesis never
    // counts towards either side. The length must stay equal to the 30.0 in the realtime counters.
    static const std::vector<float> audio = pellora::test::spokenAudio16k(
        QStringLiteral("Remember to buy milk, call the plumber about the kitchen sink, and send the quarterly "
                       "budget review to the vendor before Friday's meeting."),
        30.0);
    return audio;
}

pellora::DecodingOptions options(int threads)
{
    return pellora::bench::cappedForRandomWeights(pellora::DecodingOptions::chunkTranscription(), threads);
}

whisper_full_params plainParams(int threads)
{
    // Derived from the same options the recogniser gets, so a change to the settings reaches both
    // sides and the comparison stays even.
    return pellora::bench::plainWhisperParams(options(threads));
}

void BM_ThirtySecondsOfSpeech(benchmark::State& state)
{
    pellora::test::silenceModelLogging();
    const int threads = int(state.range(0));
    if (modelFolder().isEmpty()) {
        state.SkipWithError("the benchmark model could not be generated");
        return;
    }
    const std::vector<float>& audio = thirtySecondsOfSpeech();
    QFuture<std::shared_ptr<pellora::SpeechRecognizer>> loading = pellora::SpeechRecognizer::load(modelFolder());
    // Loading is waited for here, before the loop, so that only transcription is timed.
    loading.waitForFinished();
    const std::shared_ptr<pellora::SpeechRecognizer> recognizer = loading.result();

    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    // Held in a variable because constData() points into it and must stay valid during the call
    // below.
    const QByteArray file = QFile::encodeName(QDir(modelFolder()).filePath(QStringLiteral("ggml-tiny.en.bin")));
    std::unique_ptr<whisper_context, ContextFree> plain(
        whisper_init_from_file_with_params(file.constData(), contextParams));
    const whisper_full_params params = plainParams(threads);

    double oursSeconds = 0;
    double plainSeconds = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        const auto runOurs = [&] {
            const auto start = Clock::now();
            QFuture<pellora::TranscriptionResult> result = recognizer->transcribe(audio, options(threads));
            // result() blocks until the future has finished, so the clock covers the whole
            // transcription and not just its start.
            benchmark::DoNotOptimize(result.result().text);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            oursSeconds += seconds;
            return seconds;
        };
        const auto runPlain = [&] {
            const auto start = Clock::now();
            // whisper_full returns only when decoding is done, so no wait is needed to match the
            // other side.
            whisper_full(plain.get(), params, audio.data(), int(audio.size()));
            benchmark::DoNotOptimize(whisper_full_n_segments(plain.get()));
            plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        };
        double ours = 0;
        // oursFirst lives outside the loop so that the order can change from one iteration to the
        // next.
        pellora::bench::inTurns(oursFirst, [&] { ours = runOurs(); }, runPlain);
        // Only the recogniser's time is reported as the iteration time; the plain run shows up in
        // the counters alone.
        state.SetIterationTime(ours);
    }
    // Seconds of audio handled per second of work: 4 iterations are 120 s of audio, so 60 s spent
    // on them gives a factor of 2.
    state.counters["ours_realtime_factor"] = 30.0 * double(state.iterations()) / oursSeconds;
    state.counters["plain_realtime_factor"] = 30.0 * double(state.iterations()) / plainSeconds;
    // Above 1 the recogniser was faster: 50 s plain against 40 s ours gives 1.25.
    state.counters["ratio"] = plainSeconds / oursSeconds; // ours as fast as plain: 1
}
// The arguments are thread counts. With an even number of iterations, taking turns lets each side
// go first equally often.
BENCHMARK(BM_ThirtySecondsOfSpeech)->Arg(1)->Arg(4)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    pellora::test::isolateProcessForTests();
    return pellora::bench::runBenchmarks(argc, argv);
}
