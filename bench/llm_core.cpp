// The language engine against plain llama.cpp on the same model, threads and batch: reading a
// 512-token prompt and generating 128 tokens. Each iteration runs the plain loop and the engine
// one after the other, so both see the same machine load; the reported time is the engine's and
// the counters give both rates and their ratio (engine / plain). See bench/README.md.
#include "llm/LLMCore.h"
#include "llm/LlamaEngineBackend.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"
#include "PlainLlamaLoop.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <QFile>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPromptTokens = 512;
constexpr int kGeneratedTokens = 128;
constexpr int32_t kPromptContext = 1024; // n_ctx = n_batch for the prompt case, as the engine sets them
constexpr uint32_t kSeed = 1234;

using namespace pellora::bench;

QByteArray modelPath()
{
    static const QByteArray path = QFile::encodeName(pellora::test::benchmarkLlamaModelPath());
    return path;
}

std::unique_ptr<llama_model, ModelFree>& referenceModel()
{
    static std::unique_ptr<llama_model, ModelFree> model;
    if (!model && !modelPath().isEmpty())
        model.reset(llama_model_load_from_file(modelPath().constData(), llama_model_default_params()));
    return model;
}

pellora::SamplingSettings samplingSettings()
{
    pellora::SamplingSettings settings;
    settings.seed = kSeed;
    return settings; // top-k 40, top-p 0.95, temperature 0.8, penalty 1.2 over 64: the chat's values
}

std::shared_ptr<pellora::LLMCore> makeEngine(int32_t contextSize, int threads)
{
    const QByteArray path = modelPath();
    try {
        return pellora::LLMCore::create(
            [path, contextSize, threads] {
                return pellora::makeLlamaEngineBackend(pellora::loadLlamaModel(path), contextSize, threads);
            },
            samplingSettings());
    } catch (...) {
        return nullptr;
    }
}

// The compute threads (the plain loop's on this thread, the engine's on its worker, and llama.cpp's
// helpers made by either) are pinned to the same processors, the last `threads` this process may
// use, so the scheduler's placement of threads does not skew the comparison. While the engine
// generates, this thread reads its stream, on the first compute processor or on the processor
// before them (waking a reader on another processor for every token costs the waking thread time
// on virtual machines; see bench/README.md).
struct Pinning {
    std::vector<int> compute;
    std::vector<int> reader;
};

Pinning choosePinning(int threads, bool readerElsewhere)
{
    const std::vector<int> cpus = allowedProcessors();
    if (int(cpus.size()) < threads + 1)
        return {};
    Pinning pinning;
    pinning.compute.assign(cpus.end() - threads, cpus.end());
    pinning.reader = {readerElsewhere ? *(cpus.end() - threads - 1) : pinning.compute.front()};
    return pinning;
}

// CPU time of a thread, in seconds.
double threadSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(benchmark::State& state, double engineTokens, double engineSeconds, double referenceTokens,
            double referenceSeconds)
{
    const double engineRate = engineSeconds > 0 ? engineTokens / engineSeconds : 0;
    const double referenceRate = referenceSeconds > 0 ? referenceTokens / referenceSeconds : 0;
    state.counters["engine_tokens_per_second"] = engineRate;
    state.counters["plain_tokens_per_second"] = referenceRate;
    state.counters["ratio"] = referenceRate > 0 ? engineRate / referenceRate : 0;
}

void BM_PromptReading(benchmark::State& state)
{
    const int threads = int(state.range(0));
    llama_model* model = referenceModel().get();
    auto engine = model ? makeEngine(kPromptContext, threads) : nullptr;
    if (!engine) {
        state.SkipWithError("the benchmark model could not be generated or loaded");
        return;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model);
    PlainLoop reference(model, kPromptContext, threads, samplingSettings());
    const std::string text = promptOfTokens(vocab, kPromptTokens);
    const Pinning pinning = choosePinning(threads, false);
    engine->submit([&](pellora::LLMCore&) { pinThisThread(pinning.compute); }).get();
    const QString prompt = QString::fromStdString(text);

    // Warm-up of both: first-use allocations stay out of the figures.
    reference.clear();
    reference.readPrompt(text);
    engine->submit([&](pellora::LLMCore& core) {
        core.resetSession();
        return core.prefillPrompt(prompt);
    }).get();

    const auto runReference = [&](bool& ok) {
        reference.clear();
        const Clock::time_point start = Clock::now();
        ok = reference.readPrompt(text);
        return secondsSince(start);
    };
    const auto runEngine = [&](bool& ok) {
        engine->submit([](pellora::LLMCore& core) { core.resetSession(); }).get();
        const Clock::time_point start = Clock::now();
        ok = engine->submit([&](pellora::LLMCore& core) { return core.prefillPrompt(prompt); }).get();
        return secondsSince(start);
    };

    double engineSeconds = 0, referenceSeconds = 0, tokens = 0;
    bool engineFirst = false;
    pinThisThread(pinning.compute); // this thread computes the plain prompt
    for (auto _ : state) {
        // Taking turns at going first keeps a drifting machine load from favouring one side.
        bool referenceOk = false, engineOk = false;
        double plain = 0, ours = 0;
        inTurns(engineFirst, [&] { ours = runEngine(engineOk); }, [&] { plain = runReference(referenceOk); });
        if (!referenceOk || !engineOk) {
            state.SkipWithError("a prompt could not be read");
            return;
        }
        state.SetIterationTime(ours);
        engineSeconds += ours;
        referenceSeconds += plain;
        tokens += kPromptTokens;
    }
    pinThisThread({});
    report(state, tokens, engineSeconds, tokens, referenceSeconds);
}

void BM_Generation(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const bool readerElsewhere = state.range(1) != 0;
    const bool paced = state.range(2) != 0;
    llama_model* model = referenceModel().get();
    if (!model) {
        state.SkipWithError("the benchmark model could not be generated or loaded");
        return;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model);
    const std::string text = "Summarise the meeting notes from Tuesday in three short bullet points.";
    const int32_t promptTokens = int32_t(tokenize(vocab, text).size());
    // The context ends right after the 128th token, so both stop there unless the model ends first.
    const int32_t contextSize = promptTokens + kGeneratedTokens;
    auto engine = makeEngine(contextSize, threads);
    if (!engine) {
        state.SkipWithError("no engine");
        return;
    }
    PlainLoop reference(model, contextSize, threads, samplingSettings());
    const QString prompt = QString::fromStdString(text);
    const Pinning pinning = choosePinning(threads, readerElsewhere);
    // With one thread each side computes on one thread whose CPU time is read: the engine's worker
    // and this one.
    const clockid_t engineClock = engine->submit([&](pellora::LLMCore&) {
        pinThisThread(pinning.compute);
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        return clock;
    }).get();
    clockid_t ownClock{};
    pthread_getcpuclockid(pthread_self(), &ownClock);

    // Each returns the seconds taken and sets the number of generated tokens and the CPU seconds
    // of the computing thread.
    int wakeUps = 0;
    const auto runEngine = [&](double& generated, double& cpu) {
        pinThisThread(pinning.reader);
        engine->submit([](pellora::LLMCore& core) { core.resetSession(); }).get();
        const double cpuBefore = threadSeconds(engineClock);
        const Clock::time_point start = Clock::now();
        pellora::GenerationStreams streams = engine->generateStreams(prompt, pellora::ThinkingMode::none);
        if (paced) {
            // As the chat's reader takes them: in batches at the display's pace.
            while (!streams.output.nextBatch(pellora::TextStream::displayPace).empty())
                ++wakeUps;
        } else {
            // One piece at a time, the reader asleep between two tokens.
            while (streams.output.next())
                ++wakeUps;
        }
        streams.thinking.readAll();
        const double seconds = secondsSince(start);
        cpu = threadSeconds(engineClock) - cpuBefore;
        generated = engine->submit([](pellora::LLMCore& core) { return core.currentTokenCount(); }).get() - promptTokens;
        return seconds;
    };
    const auto runReference = [&](double& generated, double& cpu) {
        pinThisThread(pinning.compute);
        reference.clear();
        const double cpuBefore = threadSeconds(ownClock);
        const Clock::time_point start = Clock::now();
        generated = reference.generate(text);
        cpu = threadSeconds(ownClock) - cpuBefore;
        return secondsSince(start);
    };
    double warmUp = 0, warmUpCpu = 0;
    runReference(warmUp, warmUpCpu);
    runEngine(warmUp, warmUpCpu);
    wakeUps = 0;

    double engineSeconds = 0, referenceSeconds = 0, engineTokens = 0, referenceTokens = 0;
    double engineCpu = 0, referenceCpu = 0;
    bool engineFirst = false;
    for (auto _ : state) {
        double generated = 0, plainGenerated = 0, plain = 0, ours = 0, cpu = 0, plainCpu = 0;
        inTurns(engineFirst, [&] { ours = runEngine(generated, cpu); },
                       [&] { plain = runReference(plainGenerated, plainCpu); });
        if (plainGenerated < 0 || generated <= 0) {
            state.SkipWithError("generation failed");
            return;
        }
        state.SetIterationTime(ours);
        engineSeconds += ours;
        referenceSeconds += plain;
        engineCpu += cpu;
        referenceCpu += plainCpu;
        engineTokens += generated;
        referenceTokens += plainGenerated;
    }
    pinThisThread({});
    // Both rates include reading the short prompt, the same work on both sides.
    report(state, engineTokens, engineSeconds, referenceTokens, referenceSeconds);
    state.counters["tokens_per_run"] = engineTokens / double(state.iterations());
    state.counters["reader_wakeups_per_token"] = engineTokens > 0 ? wakeUps / engineTokens : 0;
    if (threads == 1 && engineCpu > 0 && referenceTokens > 0) {
        // CPU time of the computing thread per token: what the machine's other load cannot take.
        state.counters["engine_cpu_ms_per_token"] = 1000.0 * engineCpu / engineTokens;
        state.counters["plain_cpu_ms_per_token"] = 1000.0 * referenceCpu / referenceTokens;
        state.counters["cpu_ratio"] = (referenceCpu / referenceTokens) / (engineCpu / engineTokens);
    }
}

int halfTheProcessors()
{
    return int(std::max(1u, std::thread::hardware_concurrency() / 2));
}

void threadCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    if (halfTheProcessors() > 1)
        b->Arg(halfTheProcessors());
}

// One thread with the stream's reader on the compute processor; then, with the reader on another
// processor (the chat's case: the GUI thread reads), one and several threads, the reader woken for
// every piece (paced 0) or taking pieces at the display's pace (paced 1).
void generationCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"threads", "reader_elsewhere", "paced"});
    b->Args({1, 0, 0});
    std::vector<int> counts{1};
    if (halfTheProcessors() > 1)
        counts.push_back(halfTheProcessors());
    for (const int threads : counts) {
        b->Args({threads, 1, 0});
        b->Args({threads, 1, 1});
    }
}

BENCHMARK(BM_PromptReading)->ArgName("threads")->Apply(threadCounts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generation)->Apply(generationCases)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    pellora::installQuietGgmlLogging();
    const int status = pellora::bench::runBenchmarks(argc, argv);
    referenceModel().reset();
    return status;
}
