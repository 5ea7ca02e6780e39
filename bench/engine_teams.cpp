// The engines' OpenMP teams in one process, as the app sizes them, under whatever wait policy the
// environment gives the OpenMP runtime (this program sets none of its own: run it with and
// without OMP_WAIT_POLICY / GOMP_SPINCOUNT to compare them; see bench/README.md):
// - BM_Chat: 64 tokens of the benchmark llama model through the plain loop (near-greedy sampling:
//   the sampler is not what is measured here), on the app's team (0: the chat's threads at most,
//   following the free processors before each step, as the engine does) or a fixed number. With
//   PELLORA_BENCH_CHAT_MODEL=chat-size the chat cases run 24 tokens of the chat-size model
//   instead (generated once, several minutes and 14 GB of temporary disk).
// - BM_ChatAfterRecognitions: the chat's rate, then a photo's text recognition and a speech
//   transcription in the same process, then the chat's rate again.
// - BM_PhotoText: a page photo through OCRService and the Tesseract adapter.
// - BM_MeetingChunk: one 25-second chunk of a recording transcribed as the recorder does, on the
//   app's small team (0) or a given number of threads; `meeting_finish_seconds` is how long a
//   ten-minute meeting's "Finishing transcript…" lasts at that pace (chunks arrive every 25 s and
//   are transcribed one after another).
#include "base/ComputeTeams.h"
#include "photos/OCRService.h"
#include "photos/PhotoProcessing.h"
#include "photos/TesseractTextRecognizer.h"
#include "speech/DecodingOptions.h"
#include "speech/SpeechRecognizer.h"
#include "support/SpokenAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"
#include "PagePhoto.h"
#include "PlainLlamaLoop.h"
#include "PlainWhisperParams.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
namespace ComputeTeams = pellora::ComputeTeams;

constexpr double chunkSeconds = 25.0;
constexpr int meetingChunks = 24; // ten minutes

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The model the chat cases run and how many tokens make one answer: the small benchmark model by
// default, so a quick run stays quick; the chat-size model on request, with fewer tokens so one
// answer stays well under half a minute on six processors.
struct ChatModelChoice {
    bool chatSize = false;
    int generatedTokens = 64;
    QString unknown; // a value of the variable that names no model
};

ChatModelChoice chatModelChoice()
{
    const QString asked = qEnvironmentVariable("PELLORA_BENCH_CHAT_MODEL");
    if (asked.isEmpty() || asked == QLatin1String("benchmark"))
        return {};
    if (asked == QLatin1String("chat-size"))
        return {true, 24, {}};
    return {false, 0, asked.left(40)};
}

const ChatModelChoice& chosenChatModel()
{
    static const ChatModelChoice choice = chatModelChoice();
    return choice;
}

llama_model* chatModel()
{
    static const std::unique_ptr<llama_model, pellora::bench::ModelFree> model = [] {
        const ChatModelChoice& choice = chosenChatModel();
        const QString path = !choice.unknown.isEmpty() ? QString()
                             : choice.chatSize         ? pellora::test::chatSizeModelPath()
                                                       : pellora::test::benchmarkLlamaModelPath();
        llama_model* loaded = path.isEmpty() ? nullptr
                                             : llama_model_load_from_file(QFile::encodeName(path).constData(),
                                                                          llama_model_default_params());
        return std::unique_ptr<llama_model, pellora::bench::ModelFree>(loaded);
    }();
    return model.get();
}

// Why the chat model is missing, for the benchmark's error line.
std::string chatModelMissing()
{
    const ChatModelChoice& choice = chosenChatModel();
    if (!choice.unknown.isEmpty())
        return "PELLORA_BENCH_CHAT_MODEL names no model (\"" + choice.unknown.toStdString()
               + "\"): use chat-size, or benchmark (the default)";
    return choice.chatSize ? "the chat-size model could not be generated or loaded"
                           : "the benchmark model could not be generated or loaded";
}

// Which model the chat figures come from, on each result line.
void labelChatModel(benchmark::State& state)
{
    state.SetLabel(chosenChatModel().chatSize ? "chat-size model" : "benchmark model");
}

int chatThreadsFor(int64_t argument)
{
    return argument > 0 ? int(argument) : ComputeTeams::chatThreads(ComputeTeams::availableProcessors());
}

// Tokens per second of one answer. With a follower the team follows the free processors before
// each decoding step, as the app's engine does; without, it keeps the loop's threads.
double chatRate(pellora::bench::PlainLoop& loop, ComputeTeams::ChatTeamFollower* team)
{
    loop.clear();
    int threads = int(llama_n_threads(loop.context.get()));
    const auto follow = [&] {
        if (!team)
            return;
        const int wanted = team->threads();
        if (wanted != threads)
            llama_set_n_threads(loop.context.get(), threads = wanted, wanted);
    };
    const std::vector<llama_token> prompt = pellora::bench::tokenize(
        loop.vocab, "Summarise the meeting notes from Tuesday in three short bullet points.");
    follow();
    if (!loop.decode(prompt, 0))
        return 0;
    llama_sampler_reset(loop.sampler.get());
    const auto start = Clock::now();
    int32_t position = int32_t(prompt.size());
    int made = 0;
    while (made < chosenChatModel().generatedTokens) {
        const llama_token next = llama_sampler_sample(loop.sampler.get(), loop.context.get(), loop.batch->n_tokens - 1);
        follow();
        if (llama_vocab_is_eog(loop.vocab, next) || !loop.decode({next}, position))
            break;
        ++position;
        ++made;
    }
    return made > 0 ? double(made) / secondsSince(start) : 0.0;
}

pellora::SamplingSettings greedyEnough()
{
    pellora::SamplingSettings sampling;
    sampling.topK = 1;
    return sampling;
}

pellora::test::TemporaryFolder& scratch()
{
    static pellora::test::TemporaryFolder folder;
    return folder;
}

// Whisper tiny's shape with random weights, generated once.
std::shared_ptr<pellora::SpeechRecognizer> recognizer()
{
    static const std::shared_ptr<pellora::SpeechRecognizer> loaded = []() -> std::shared_ptr<pellora::SpeechRecognizer> {
        const QString folder = QDir(scratch().path()).filePath(QStringLiteral("model"));
        QDir().mkpath(folder);
        pellora::test::TinyWhisperOptions shape;
        shape.state = 384;
        shape.heads = 6;
        shape.encoderLayers = 4;
        shape.decoderLayers = 4;
        if (!pellora::test::writeTinyWhisperModel(QDir(folder).filePath(QStringLiteral("ggml-tiny.en.bin")), shape))
            return nullptr;
        QFuture<std::shared_ptr<pellora::SpeechRecognizer>> loading = pellora::SpeechRecognizer::load(folder);
        loading.waitForFinished();
        return loading.result();
    }();
    return loaded;
}

const std::vector<float>& chunk()
{
    static const std::vector<float> samples = pellora::test::spokenAudio16k(
        QStringLiteral("Thanks everyone for joining. Let's go over the launch plan and the budget review."),
        chunkSeconds);
    return samples;
}

// Seconds for one chunk; threads 0 is the recogniser's own choice (the app's).
double transcribeChunk(int threads)
{
    pellora::DecodingOptions options = pellora::bench::cappedForRandomWeights(
        pellora::DecodingOptions::chunkTranscription(), threads);
    if (threads <= 0)
        options.threadCount.reset();
    const auto start = Clock::now();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QFuture<pellora::TranscriptionResult> result = recognizer()->transcribe(chunk(), options, [](int) {}, cancel);
    benchmark::DoNotOptimize(result.result().segments.size());
    return secondsSince(start);
}

double recognisePhoto(pellora::OCRService& service)
{
    const auto start = Clock::now();
    const pellora::OCRService::OCRResult result =
        service.extractText(pellora::bench::pagePhoto(), pellora::RecognitionLevel::accurate, pellora::OCRService::defaultLanguages()).result();
    benchmark::DoNotOptimize(result.text.size());
    return secondsSince(start);
}

void BM_Chat(benchmark::State& state)
{
    if (!chatModel()) {
        state.SkipWithError(chatModelMissing().c_str());
        return;
    }
    const int threads = chatThreadsFor(state.range(0));
    pellora::bench::PlainLoop loop(chatModel(), 512, threads, greedyEnough());
    std::optional<ComputeTeams::ChatTeamFollower> team;
    if (state.range(0) == 0)
        team.emplace(threads);
    double rates = 0;
    for (auto _ : state)
        rates += chatRate(loop, team ? &*team : nullptr);
    labelChatModel(state);
    state.counters["threads"] = int(llama_n_threads(loop.context.get()));
    state.counters["tokens_per_second"] = rates / double(state.iterations());
}
BENCHMARK(BM_Chat)->ArgName("threads")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChatAfterRecognitions(benchmark::State& state)
{
    if (!chatModel()) {
        state.SkipWithError(chatModelMissing().c_str());
        return;
    }
    if (!recognizer()) {
        state.SkipWithError("the speech model could not be generated or loaded");
        return;
    }
    const int threads = chatThreadsFor(state.range(0));
    pellora::bench::PlainLoop loop(chatModel(), 512, threads, greedyEnough());
    std::optional<ComputeTeams::ChatTeamFollower> team;
    if (state.range(0) == 0)
        team.emplace(threads);
    ComputeTeams::ChatTeamFollower* following = team ? &*team : nullptr;
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        before += chatRate(loop, following);
        {
            pellora::OCRService service(pellora::makeTesseractTextRecognizer());
            recognisePhoto(service);
        }
        transcribeChunk(0);
        after += chatRate(loop, following);
    }
    labelChatModel(state);
    state.counters["threads"] = threads;
    state.counters["before_tokens_per_second"] = before / double(state.iterations());
    state.counters["after_tokens_per_second"] = after / double(state.iterations());
    state.counters["ratio"] = after / before;
}
BENCHMARK(BM_ChatAfterRecognitions)->ArgName("threads")->Arg(0)->Arg(8)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhotoText(benchmark::State& state)
{
    pellora::OCRService service(pellora::makeTesseractTextRecognizer());
    recognisePhoto(service); // loads the language model, as the app's first recognition does
    double seconds = 0;
    for (auto _ : state) {
        const double took = recognisePhoto(service);
        seconds += took;
        state.SetIterationTime(took);
    }
    state.counters["seconds"] = seconds / double(state.iterations());
}
BENCHMARK(BM_PhotoText)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MeetingChunk(benchmark::State& state)
{
    if (!recognizer() || chunk().empty()) {
        state.SkipWithError("the speech model or the chunk could not be made");
        return;
    }
    const int threads = int(state.range(0));
    transcribeChunk(threads); // the first run allocates the buffers
    double seconds = 0;
    for (auto _ : state) {
        const double took = transcribeChunk(threads);
        seconds += took;
        state.SetIterationTime(took);
    }
    const double perChunk = seconds / double(state.iterations());
    double done = 0; // when the chunk transcribed last is done, from the start of the meeting
    for (int k = 1; k <= meetingChunks; ++k)
        done = std::max(done, k * chunkSeconds) + perChunk;
    state.counters["chunk_seconds"] = perChunk;
    state.counters["meeting_finish_seconds"] = done - meetingChunks * chunkSeconds;
}
BENCHMARK(BM_MeetingChunk)->ArgName("threads")->Arg(0)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pellora::test::silenceModelLogging();
    return pellora::bench::runBenchmarks(argc, argv);
}
