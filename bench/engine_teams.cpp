// The engines' OpenMP teams in one process, as the app sizes them, under whatever wait policy the
// environment gives the OpenMP runtime (this program sets none of its own: run it with and
// without OMP_WAIT_POLICY / GOMP_SPINCOUNT to compare them; see bench/README.md):
// - BM_Chat: 64 tokens of the benchmark llama model through the plain loop (near-greedy sampling:
//   the sampler is not what is measured here), on the app's team (0: the chat's threads at most,
//   following the free processors before each step, as the engine does) or a fixed number. With
//   PELLORA_BENCH_CHAT_MODEL=chat-size the chat cases run 24 tokens of the chat-size model
//   instead (generated once, several minutes and 14 GB of temporary disk).
// - BM_ChatThroughEngine: one answer to a 512-token prompt through the engine (LLMCore over its
//   llama.cpp adapter, the app's two teams), the same answer through the plain loop on a fixed team,
//   on the following team and, beside busy loops, on a fixed team of the processors they leave
//   free (four beside four loops), and llama-bench reading a prompt of that length on the fixed
//   team. Each iteration is one pair of two turns: the runs in an order that moves on by one each
//   pair, then again in the mirrored order (ABCD DCBA); each side's figure is the total of its two
//   runs (the engine's first pieces against llama-bench's prompt times, its tokens over its
//   seconds against the best plain side's). One 64-token run under load swings by a third with
//   the scheduler, both sides alike; the mirrored order weighs a steadily drifting load on every
//   side alike, and a total of two runs swings less than one run. The prompt is the same 512
//   tokens for all (the start token included, as the engine reads it and as llama-bench's pp512
//   is). Each run's line shows the processor time and the switches per token and the team its
//   load readings made, so a side that did more work shows apart from one that got less of the
//   processors. `busy_loops` starts busy processes of its own, `spread` pins each of them to a
//   processor, `elsewhere` puts them in a session of their own (see BusyLoops).
// - BM_ChatAfterRecognitions: the chat's rate, then a photo's text recognition and a speech
//   transcription in the same process, then the chat's rate again.
// - BM_PhotoText: a page photo through OCRService and the Tesseract adapter.
// - BM_MeetingChunk: one 25-second chunk of a recording transcribed as the recorder does, on the
//   app's small team (0) or a given number of threads; `meeting_finish_seconds` is how long a
//   ten-minute meeting's "Finishing transcript…" lasts at that pace (chunks arrive every 25 s and
//   are transcribed one after another).
#include "base/ComputeTeams.h"
#include "llm/LLMCore.h"
#include "llm/LlamaEngineBackend.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What the whole process used: processor time and the times its threads gave way.
struct ProcessUsage {
    double cpuSeconds = 0;
    long voluntarySwitches = 0;   // a thread waited (a barrier's sleep, a stream's wait)
    long involuntarySwitches = 0; // the scheduler put a thread aside for another task
    // Of the calling thread only (threadUsageNow): moves to another processor, and the seconds it
    // was ready to run but waited for a processor.
    long migrations = 0;
    double queuedSeconds = 0;
};

ProcessUsage usageNow(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

ProcessUsage processUsageNow()
{
    return usageNow(RUSAGE_SELF);
}

// The calling thread's own: on the engine's thread, what its single token's work used, apart from
// the reader's and the team's idle members'.
ProcessUsage threadUsageNow()
{
    ProcessUsage usage = usageNow(RUSAGE_THREAD);
    // "<run ns> <queued ns> <slices>"
    if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long ran = 0, queued = 0;
        if (std::fscanf(file, "%llu %llu", &ran, &queued) == 2)
            usage.queuedSeconds = double(queued) / 1e9;
        std::fclose(file);
    }
    if (std::FILE* file = std::fopen("/proc/thread-self/sched", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, "se.nr_migrations", 16) == 0) {
                if (const char* colon = std::strchr(line, ':'))
                    usage.migrations = std::atol(colon + 1);
            }
        }
        std::fclose(file);
    }
    return usage;
}

ProcessUsage usageBetween(const ProcessUsage& before, const ProcessUsage& now)
{
    return {now.cpuSeconds - before.cpuSeconds, now.voluntarySwitches - before.voluntarySwitches,
            now.involuntarySwitches - before.involuntarySwitches, now.migrations - before.migrations,
            now.queuedSeconds - before.queuedSeconds};
}

ProcessUsage usageSince(const ProcessUsage& before)
{
    return usageBetween(before, processUsageNow());
}

// The load readings a team follower took during one answer (tasks runnable elsewhere) and the
// team each of them made (smoothed as the follower smooths them, the first of an answer alone), so
// the engine's and the plain loop's teams can be seen to follow the same machine. Written on the
// engine's thread only (every side runs there) and read after the answer.
// Each reading's looks say how often this process's own runnable threads changed around the
// machine's count (a look whose own counts before and after it differ), and by how much, how
// often a look saw a passing task its reading left out, and what a reading of one look, less the
// own count after it (as readings were taken before), would have said.
struct LoadReadings {
    double sum = 0;
    double smoothed = -1;
    long teams = 0;
    int count = 0;
    int limit = 1;
    int looks = 0;
    int unsettledLooks = 0;
    long ownChange = 0;      // the sum over the looks of |own before - own after|
    int passingLooks = 0;    // looks that saw more or fewer others than their reading took
    double firstLookSum = 0; // what each reading's first look alone gave, less the own count after it
    double heldSum = 0;      // what the readings made of the usable processors (othersOnUsableNow)
    double readingSeconds = 0;
    void clear() { *this = {0, -1, 0, 0, limit}; }
    double meanHeld() const { return count > 0 ? heldSum / count : -1.0; }
    double mean() const { return count > 0 ? sum / count : -1.0; }
    double meanTeam() const { return count > 0 ? double(teams) / count : 0.0; }
};

ComputeTeams::LoadReading recordedInto(LoadReadings& readings)
{
    return [&readings] {
        const auto start = Clock::now();
        std::vector<ComputeTeams::RunnableCounts> seen;
        const double reading = ComputeTeams::othersRunnableFrom([&seen, look = ComputeTeams::looksInTurn()] {
            const std::optional<ComputeTeams::RunnableCounts> counts = look();
            if (counts)
                seen.push_back(*counts);
            return counts;
        });
        for (size_t k = 0; k < seen.size(); ++k) {
            ++readings.looks;
            readings.unsettledLooks += seen[k].settled() ? 0 : 1;
            readings.ownChange += std::abs(seen[k].ownBefore - seen[k].ownAfter);
            readings.passingLooks += ComputeTeams::othersRunnable(seen[k]) != reading ? 1 : 0;
            if (k == 0)
                readings.firstLookSum += std::max(0.0, seen[k].machine - seen[k].ownAfter);
        }
        // As the engine's own reading (othersRunnableNow): the runnable tasks elsewhere taken as the
        // scheduler's share between sessions and on the processors this process may use.
        const double held = ComputeTeams::othersOnUsableNow(reading);
        readings.readingSeconds += secondsSince(start);
        readings.sum += reading;
        readings.heldSum += held;
        readings.smoothed = readings.smoothed < 0 ? held : 0.5 * readings.smoothed + 0.5 * held;
        readings.teams += ComputeTeams::chatTeam(ComputeTeams::availableProcessors(), readings.smoothed, readings.limit);
        ++readings.count;
        return held;
    };
}

// One answer: the seconds to its first token (the prompt read and one token sampled), then the
// tokens made after it, how long they took and what the process used for them.
struct AnswerTiming {
    double firstPieceSeconds = 0;
    int tokens = 0;
    double generationSeconds = 0;
    ProcessUsage usage;
    ProcessUsage computeThread; // the engine's thread's own share of `usage`...
    int computeThreadTokens = 0; // ...over this many tokens' decodes
    double team = 0; // the single token's team: the mean over the steps, or the last one seen
    double tokensPerSecond() const { return generationSeconds > 0 ? tokens / generationSeconds : 0.0; }
};

// One answer through the plain loop. With a follower the single-token steps' team follows the free
// processors before each step while a prompt keeps the loop's own threads, as the app's engine
// does; without, every step keeps the loop's threads.
AnswerTiming plainAnswer(pellora::bench::PlainLoop& loop, const std::vector<llama_token>& prompt,
                         ComputeTeams::ChatTeamFollower* team, int promptThreads)
{
    loop.clear();
    llama_set_n_threads(loop.context.get(), promptThreads, promptThreads);
    int threads = promptThreads;
    long teamSum = 0;
    const auto follow = [&] {
        if (team) {
            const int wanted = team->threads();
            if (wanted != threads)
                llama_set_n_threads(loop.context.get(), threads = wanted, promptThreads);
        }
        teamSum += threads;
    };
    const auto start = Clock::now();
    if (!loop.decode(prompt, 0))
        return {};
    llama_sampler_reset(loop.sampler.get());
    AnswerTiming timing;
    Clock::time_point afterPrompt;
    ProcessUsage usageAfterPrompt, threadAfterPrompt;
    int32_t position = int32_t(prompt.size());
    int made = 0;
    while (made < chosenChatModel().generatedTokens && position < loop.capacity) {
        const llama_token next = llama_sampler_sample(loop.sampler.get(), loop.context.get(), loop.batch->n_tokens - 1);
        if (made == 0) {
            timing.firstPieceSeconds = secondsSince(start);
            afterPrompt = Clock::now();
            usageAfterPrompt = processUsageNow();
            threadAfterPrompt = threadUsageNow();
        }
        follow();
        if (llama_vocab_is_eog(loop.vocab, next) || !loop.decode({next}, position))
            break;
        ++position;
        ++made;
    }
    if (made > 0) {
        timing.tokens = made;
        timing.generationSeconds = secondsSince(afterPrompt);
        timing.usage = usageSince(usageAfterPrompt);
        timing.computeThread = usageBetween(threadAfterPrompt, threadUsageNow());
        timing.computeThreadTokens = made;
        timing.team = double(teamSum) / made;
    }
    return timing;
}

// Tokens per second of one answer to a short question.
double chatRate(pellora::bench::PlainLoop& loop, ComputeTeams::ChatTeamFollower* team, int promptThreads)
{
    const std::vector<llama_token> prompt = pellora::bench::tokenize(
        loop.vocab, "Summarise the meeting notes from Tuesday in three short bullet points.");
    return plainAnswer(loop, prompt, team, promptThreads).tokensPerSecond();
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
        rates += chatRate(loop, team ? &*team : nullptr, threads);
    labelChatModel(state);
    state.counters["threads"] = int(llama_n_threads(loop.context.get()));
    state.counters["tokens_per_second"] = rates / double(state.iterations());
}
BENCHMARK(BM_Chat)->ArgName("threads")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kChatPromptTokens = 512;

// Busy loops in processes of their own (the chat's team follows other processes' tasks, not this
// one's threads): the first four on the upper half of the processors this process may use, the
// rest anywhere, or with `spread` each on one processor in turn from the first. Loops left to the
// scheduler land where it puts them: with more loops than processors one run's single thread may
// share its processor with none of them and the next with two (20 to 44 tokens/s, on any side), so
// spread loops give every side the same machine from run to run. Each is a shell started with
// vfork and exec, so it shares none of this process's memory: a forked copy would keep every page
// of the model's buffers shared, and the first answer after the loops start would pay a
// copy-on-write fault for each page it writes (12,000 faults that one pair, none the next). Each
// ends with this process, however it ends.
// With `elsewhere` the loops run in a session of their own, as another program started from a
// terminal does: with autogroup on, the scheduler then shares the processors between that session
// and ours, not task by task. One shell leads that session and starts the loops (pinned with
// `taskset`); it ends them with itself, and ends when this process does (it looks every second).
class BusyLoops {
public:
    BusyLoops(int count, bool spread, bool elsewhere)
    {
        const std::vector<int> cpus = pellora::bench::allowedProcessors();
        const size_t half = cpus.size() / 2;
        std::string script;
        for (int i = 0; i < count; ++i) {
            cpu_set_t set;
            CPU_ZERO(&set);
            int cpu = -1;
            if (i < 4 && half + size_t(i) < cpus.size())
                cpu = cpus[half + size_t(i)];
            else if (spread && !cpus.empty())
                cpu = cpus[size_t(i >= 4 ? i - 4 : i) % cpus.size()];
            if (elsewhere) {
                script += (cpu >= 0 ? "taskset -c " + std::to_string(cpu) + " " : std::string()) + "sh -c 'while :; do :; done' &\n";
                continue;
            }
            if (cpu >= 0)
                CPU_SET(cpu, &set);
            // Until exec the child runs on this process's memory: system calls only.
            const pid_t pid = vfork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (cpu >= 0)
                    sched_setaffinity(0, sizeof set, &set);
                execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
        if (elsewhere && count > 0) {
            script += "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done\nkill -9 0\n";
            const pid_t pid = vfork();
            if (pid == 0) {
                setsid();
                execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid > 0)
                m_session = pid;
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (m_session > 0) {
            kill(-m_session, SIGKILL); // the leader's process group: the leader and its loops
            waitpid(m_session, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> m_pids;
    pid_t m_session = 0;
};

QString chatModelFile()
{
    return chosenChatModel().chatSize ? pellora::test::chatSizeModelPath() : pellora::test::benchmarkLlamaModelPath();
}

// llama-bench's seconds for reading a prompt of kChatPromptTokens on `threads`, one repetition
// after its own warm-up; none when it cannot be run.
std::optional<double> llamaBenchPromptSeconds(int threads)
{
    QProcess run;
    run.start(QStringLiteral(PELLORA_LLAMA_BENCH),
              {"-m", chatModelFile(), "-p", QString::number(kChatPromptTokens), "-n", "0", "-t",
               QString::number(threads), "-r", "1", "-o", "json"});
    if (!run.waitForFinished(-1) || run.exitCode() != 0)
        return std::nullopt;
    const QJsonArray rows = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
    for (const QJsonValue& row : rows) {
        const double rate = row.toObject().value("avg_ts").toDouble();
        if (row.toObject().value("n_prompt").toInt() == kChatPromptTokens && rate > 0)
            return kChatPromptTokens / rate;
    }
    return std::nullopt;
}

std::shared_ptr<pellora::LLMCore> makeChatEngine(int threads, int32_t contextSize, ComputeTeams::LoadReading readLoad)
{
    const QByteArray path = QFile::encodeName(chatModelFile());
    try {
        return pellora::LLMCore::create(
            [path, contextSize, threads, readLoad] {
                return pellora::makeLlamaEngineBackend(pellora::loadLlamaModel(path), contextSize, threads, readLoad);
            },
            greedyEnough());
    } catch (...) {
        return nullptr;
    }
}

// One answer through the engine: the first piece as soon as the stream hands it over, the rest as
// the app reads it.
AnswerTiming engineAnswer(pellora::LLMCore& engine, const QString& prompt, int32_t promptTokens)
{
    engine.submit([](pellora::LLMCore& core) { core.resetSession(); }).get();
    const auto start = Clock::now();
    pellora::GenerationStreams streams = engine.generateStreams(prompt, pellora::ThinkingMode::none);
    AnswerTiming timing;
    if (!streams.output.next())
        return timing;
    timing.firstPieceSeconds = secondsSince(start);
    const auto afterFirst = Clock::now();
    const ProcessUsage usageAfterFirst = processUsageNow();
    // Taken between two of the answer's steps (each token is its own job on the engine's thread).
    const ProcessUsage threadAfterFirst = engine.submit([](pellora::LLMCore&) { return threadUsageNow(); }).get();
    // The rest as the app's reader takes it: in batches at the display's pace. Reading each piece
    // as it comes would wake this thread for every token, which the app's reader does not; when
    // the single token's team holds every free processor, that wake-up takes a member's processor
    // and holds up the token's barriers.
    while (!streams.output.nextBatch(pellora::TextStream::displayPace).empty()) {
    }
    streams.thinking.readAll();
    const double seconds = secondsSince(afterFirst);
    timing.usage = usageSince(usageAfterFirst);
    const auto [count, team, threadAtEnd] = engine.submit([](pellora::LLMCore& core) {
        return std::tuple(core.currentTokenCount(), core.backend().computeThreads().step, threadUsageNow());
    }).get();
    // The first token's decode had begun when the reader asked: the thread's share is the others'.
    timing.computeThread = usageBetween(threadAfterFirst, threadAtEnd);
    timing.computeThreadTokens = count - promptTokens - 1;
    // The first token is handed over before its decode, so every token's decode is in the steps
    // after the first piece: as many decodes as the plain loop makes after its first token, and
    // counted alike.
    const int32_t generated = count - promptTokens;
    if (generated > 1 && seconds > 0) {
        timing.tokens = generated;
        timing.generationSeconds = seconds;
    }
    timing.team = team;
    return timing;
}

// One side of a pair over its turns: the sums its ratios are taken from.
struct SideTotals {
    double firstPieceSeconds = 0;
    int tokens = 0;
    double generationSeconds = 0;
    int runs = 0;
    void add(const AnswerTiming& answer)
    {
        firstPieceSeconds += answer.firstPieceSeconds;
        tokens += answer.tokens;
        generationSeconds += answer.generationSeconds;
        ++runs;
    }
    double tokensPerSecond() const { return generationSeconds > 0 ? tokens / generationSeconds : 0.0; }
};

// One run's line: what the process used per token shows whether a side did more work or only got
// less of the processors (the same processor time per token and more switches of the second
// kind), and the readings whether the two following teams saw the same machine.
void printRun(const char* side, const AnswerTiming& answer, const LoadReadings* readings)
{
    const double perToken = answer.tokens > 0 ? 1.0 / answer.tokens : 0.0;
    std::fprintf(stderr,
                 "  %-9s first piece %4.0f ms, %.1f tokens/s, %.1f ms processor per token, %.1f waits and %.1f "
                 "preemptions per token, team %.1f, others runnable %.1f (team by the readings %.1f)",
                 side, answer.firstPieceSeconds * 1e3, answer.tokensPerSecond(), answer.usage.cpuSeconds * 1e3 * perToken,
                 double(answer.usage.voluntarySwitches) * perToken, double(answer.usage.involuntarySwitches) * perToken,
                 answer.team, readings ? readings->mean() : -1.0, readings ? readings->meanTeam() : 0.0);
    const double perThreadToken = answer.computeThreadTokens > 0 ? 1.0 / answer.computeThreadTokens : 0.0;
    std::fprintf(stderr, "; its thread %.1f ms, %.2f waits and %.2f preemptions per token, %.2f moves, %.1f ms queued",
                 answer.computeThread.cpuSeconds * 1e3 * perThreadToken,
                 double(answer.computeThread.voluntarySwitches) * perThreadToken,
                 double(answer.computeThread.involuntarySwitches) * perThreadToken,
                 double(answer.computeThread.migrations) * perThreadToken,
                 answer.computeThread.queuedSeconds * 1e3 * perThreadToken);
    if (readings && readings->count > 0)
        std::fprintf(stderr,
                     "; of %d looks own threads changed around the count in %d (by %.2f a look), %d differed from "
                     "their reading; one look alone %.2f; held of ours %.2f; %.1f ms a reading",
                     readings->looks, readings->unsettledLooks,
                     readings->looks > 0 ? double(readings->ownChange) / readings->looks : 0.0, readings->passingLooks,
                     readings->firstLookSum / readings->count, readings->meanHeld(),
                     1e3 * readings->readingSeconds / readings->count);
    std::fprintf(stderr, "\n");
}

void BM_ChatThroughEngine(benchmark::State& state)
{
    if (!chatModel()) {
        state.SkipWithError(chatModelMissing().c_str());
        return;
    }
    const int threads = chatThreadsFor(0);
    const llama_vocab* vocab = llama_model_get_vocab(chatModel());
    const std::string text = pellora::bench::promptOfTokens(vocab, kChatPromptTokens);
    const std::vector<llama_token> prompt = pellora::bench::tokenize(vocab, text);
    const int32_t contextSize = kChatPromptTokens + chosenChatModel().generatedTokens;
    LoadReadings engineReadings, followingReadings;
    engineReadings.limit = followingReadings.limit = threads;
    auto engine = makeChatEngine(threads, contextSize, recordedInto(engineReadings));
    if (!engine) {
        state.SkipWithError("the engine could not load the model");
        return;
    }
    // The plain loops run on the engine's thread, so the process holds one OpenMP team, as the app
    // does and as llama-bench's process does. A second team (the loops on this thread) would take
    // the process over the processors, where the runtime stops spinning at its barriers and every
    // barrier of each team sleeps: about 40 ms more for each prompt, in the engine and the loops.
    const auto onEngineThread = [&engine](auto job) { return engine->submit([&job](pellora::LLMCore&) { return job(); }).get(); };
    pellora::bench::PlainLoop fixed(chatModel(), contextSize, threads, greedyEnough());
    pellora::bench::PlainLoop following(chatModel(), contextSize, threads, greedyEnough());
    // A fixed team on the processors the busy loops leave free (four beside four loops), when that
    // differs from the idle team: the team a user would pick by hand for that machine.
    const int freeTeam = std::clamp(ComputeTeams::availableProcessors() - int(state.range(0)), 1, threads);
    pellora::bench::PlainLoop fixedFree(chatModel(), contextSize, freeTeam, greedyEnough());
    const bool withFreeTeam = freeTeam != threads;
    ComputeTeams::ChatTeamFollower team(threads, ComputeTeams::availableProcessors(), recordedInto(followingReadings));
    const QString promptText = QString::fromStdString(text);
    // Warm-up: first-use allocations of each stay out of the figures.
    engineAnswer(*engine, promptText, int32_t(prompt.size()));
    onEngineThread([&] { return plainAnswer(fixed, prompt, nullptr, threads); });
    onEngineThread([&] { return plainAnswer(following, prompt, &team, threads); });
    if (withFreeTeam)
        onEngineThread([&] { return plainAnswer(fixedFree, prompt, nullptr, freeTeam); });

    const BusyLoops busy(int(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    int pairs = 0, promptMet = 0, generationMet = 0;
    double worstPrompt = 0, worstGeneration = 1e9, engineFirst = 0, benchPrompt = 0, engineRate = 0, bestPlainRate = 0;
    for (auto _ : state) {
        SideTotals ours, reference, plainFixed, plainFollowing, plainFree;
        bool failed = false;
        std::vector<std::function<void()>> runs = {
            [&] {
                engineReadings.clear();
                const AnswerTiming answer = engineAnswer(*engine, promptText, int32_t(prompt.size()));
                failed |= answer.firstPieceSeconds <= 0;
                ours.add(answer);
                printRun("engine", answer, &engineReadings);
            },
            [&] {
                const std::optional<double> seconds = llamaBenchPromptSeconds(threads);
                failed |= !seconds;
                reference.add({seconds.value_or(0.0), 0, 0, {}, 0});
            },
            [&] {
                const AnswerTiming answer = onEngineThread([&] { return plainAnswer(fixed, prompt, nullptr, threads); });
                plainFixed.add(answer);
                printRun("fixed", answer, nullptr);
            },
            [&] {
                followingReadings.clear();
                const AnswerTiming answer = onEngineThread([&] { return plainAnswer(following, prompt, &team, threads); });
                plainFollowing.add(answer);
                printRun("following", answer, &followingReadings);
            },
        };
        if (withFreeTeam) {
            runs.push_back([&] {
                // Its prompt, too, on the free processors' team: the whole answer as a user's choice.
                const AnswerTiming answer = onEngineThread([&] { return plainAnswer(fixedFree, prompt, nullptr, freeTeam); });
                plainFree.add(answer);
                printRun("fixed free", answer, nullptr);
            });
        }
        // Two turns of the runs, the second in the first's mirrored order (ABCD DCBA), and the
        // first turn's order moving on by one each pair: a load that drifts during a pair weighs
        // on every side alike, and each side's figure is the total of its two runs.
        const int sides = int(runs.size());
        for (int k = 0; k < sides; ++k)
            runs[size_t((pairs + k) % sides)]();
        for (int k = sides - 1; k >= 0; --k)
            runs[size_t((pairs + k) % sides)]();
        if (failed) {
            state.SkipWithError(reference.firstPieceSeconds > 0 ? "the engine gave no answer" : "llama-bench could not be run");
            return;
        }
        const double promptRatio = ours.firstPieceSeconds / reference.firstPieceSeconds;
        const SideTotals* best = &plainFixed;
        for (const SideTotals* side : {&plainFollowing, &plainFree}) {
            if (side->tokensPerSecond() > best->tokensPerSecond())
                best = side;
        }
        const double generationRatio = best->tokensPerSecond() > 0 ? ours.tokensPerSecond() / best->tokensPerSecond() : 0;
        const int stepThreads = engine->submit([](pellora::LLMCore& core) { return core.backend().computeThreads().step; }).get();
        std::fprintf(stderr,
                     "pair %d (totals of %d turns): first piece %.0f ms, llama-bench prompt %.0f ms (ratio %.2f); engine "
                     "%.1f tokens/s (team %d), fixed %d %.1f, following %.1f, fixed %d %.1f (ratio %.2f); load %.1f\n",
                     pairs + 1, ours.runs, ours.firstPieceSeconds * 1e3 / ours.runs,
                     reference.firstPieceSeconds * 1e3 / reference.runs, promptRatio, ours.tokensPerSecond(), stepThreads,
                     threads, plainFixed.tokensPerSecond(), plainFollowing.tokensPerSecond(), freeTeam,
                     withFreeTeam ? plainFree.tokensPerSecond() : plainFixed.tokensPerSecond(), generationRatio,
                     ComputeTeams::busyNow());
        ++pairs;
        promptMet += promptRatio <= 1.10 ? 1 : 0;
        generationMet += generationRatio >= 0.90 ? 1 : 0;
        worstPrompt = std::max(worstPrompt, promptRatio);
        worstGeneration = std::min(worstGeneration, generationRatio);
        engineFirst += ours.firstPieceSeconds / ours.runs;
        benchPrompt += reference.firstPieceSeconds / reference.runs;
        engineRate += ours.tokensPerSecond();
        bestPlainRate += best->tokensPerSecond();
    }
    labelChatModel(state);
    state.counters["threads"] = threads;
    state.counters["free_team"] = freeTeam;
    state.counters["pairs"] = pairs;
    state.counters["pairs_prompt_met"] = promptMet;
    state.counters["pairs_generation_met"] = generationMet;
    state.counters["worst_first_piece_ratio"] = worstPrompt;
    state.counters["worst_generation_ratio"] = worstGeneration;
    state.counters["first_piece_ms"] = 1e3 * engineFirst / pairs;
    state.counters["llama_bench_prompt_ms"] = 1e3 * benchPrompt / pairs;
    state.counters["tokens_per_second"] = engineRate / pairs;
    state.counters["best_plain_tokens_per_second"] = bestPlainRate / pairs;
}
BENCHMARK(BM_ChatThroughEngine)
    ->ArgNames({"busy_loops", "spread", "elsewhere"})
    ->Args({0, 0, 0})
    ->Args({4, 0, 0})
    ->Args({12, 0, 0})
    ->Args({12, 1, 0})
    ->Args({4, 0, 1})
    ->Args({12, 1, 1})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
        before += chatRate(loop, following, threads);
        {
            pellora::OCRService service(pellora::makeTesseractTextRecognizer());
            recognisePhoto(service);
        }
        transcribeChunk(0);
        after += chatRate(loop, following, threads);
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
