// The language engine against plain llama.cpp on the same model, threads and batch: reading a
// 512-token prompt and generating 128 tokens. Each iteration runs the plain loop and the engine
// one after the other, so both see the same machine load; the reported time is the engine's and
// the counters give both rates and their ratio (engine / plain). See bench/README.md.
#include "llm/LLMCore.h"
#include "llm/LlamaEngineBackend.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <QFile>

#include <pthread.h>
#include <sched.h>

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

struct ModelFree {
    void operator()(llama_model* m) const { llama_model_free(m); }
};
struct ContextFree {
    void operator()(llama_context* c) const { llama_free(c); }
};
struct SamplerFree {
    void operator()(llama_sampler* s) const { llama_sampler_free(s); }
};
struct BatchFree {
    void operator()(llama_batch* b) const
    {
        llama_batch_free(*b);
        delete b;
    }
};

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

// The engine's own sampler chain, rebuilt by hand for the plain loop.
std::unique_ptr<llama_sampler, SamplerFree> referenceSampler(const llama_vocab* vocab)
{
    const pellora::SamplingSettings s = samplingSettings();
    std::unique_ptr<llama_sampler, SamplerFree> chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(llama_vocab_n_tokens(vocab), s.repetitionLookback,
                                                                      s.repeatPenalty, 0.0f, 0.0f));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(s.topK));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(s.topP, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(s.temp));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(s.seed));
    return chain;
}

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text)
{
    std::vector<llama_token> tokens(text.size() + 8);
    const int32_t n = llama_tokenize(vocab, text.data(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()),
                                     true, true);
    tokens.resize(size_t(std::max(0, n)));
    return tokens;
}

// Plain text that tokenizes to exactly `count` tokens, start token included.
std::string promptOfTokens(const llama_vocab* vocab, int count)
{
    static const char* words[] = {"the", "meeting", "notes", "from", "Tuesday", "mention", "budget", "review",
                                  "and", "a", "plan", "for", "next", "quarter", "with", "three", "open", "items"};
    std::string text = "Summarise";
    for (size_t i = 0; int(tokenize(vocab, text).size()) < count; ++i) {
        const std::string longer = text + " " + words[i % std::size(words)];
        text = int(tokenize(vocab, longer).size()) <= count ? longer : text + " a";
    }
    return text;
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

struct Reference {
    std::unique_ptr<llama_context, ContextFree> context;
    std::unique_ptr<llama_batch, BatchFree> batch;
    std::unique_ptr<llama_sampler, SamplerFree> sampler;
    int32_t capacity = 0;

    Reference(llama_model* model, int32_t contextSize, int threads) : capacity(contextSize)
    {
        llama_context_params params = llama_context_default_params();
        params.n_ctx = uint32_t(contextSize);
        params.n_batch = uint32_t(contextSize);
        params.n_threads = threads;
        params.n_threads_batch = threads;
        context.reset(llama_init_from_model(model, params));
        batch.reset(new llama_batch(llama_batch_init(contextSize, 0, 1)));
        sampler = referenceSampler(llama_model_get_vocab(model));
    }

    void clear() { llama_memory_clear(llama_get_memory(context.get()), false); }

    bool decode(const std::vector<llama_token>& tokens, int32_t start)
    {
        batch->n_tokens = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const int32_t k = batch->n_tokens++;
            batch->token[k] = tokens[i];
            batch->pos[k] = start + int32_t(i);
            batch->n_seq_id[k] = 1;
            batch->seq_id[k][0] = 0;
            batch->logits[k] = i + 1 == tokens.size();
        }
        return llama_decode(context.get(), *batch) == 0;
    }

    // Reads the prompt text (tokenizing it, as the engine does) from an empty memory.
    bool readPrompt(const llama_vocab* vocab, const std::string& text) { return decode(tokenize(vocab, text), 0); }

    // The engine's run without its streams: prompt, then sample and decode until the context is full
    // or the model ends; returns the number of generated tokens.
    int generate(const llama_vocab* vocab, const std::string& prompt)
    {
        const std::vector<llama_token> tokens = tokenize(vocab, prompt);
        if (!decode(tokens, 0))
            return -1;
        llama_sampler_reset(sampler.get());
        int32_t position = int32_t(tokens.size());
        int generated = 0;
        while (position < capacity) {
            const llama_token next = llama_sampler_sample(sampler.get(), context.get(), batch->n_tokens - 1);
            if (llama_vocab_is_eog(vocab, next) || !decode({next}, position))
                break;
            ++position;
            ++generated;
        }
        return generated;
    }
};

// With one compute thread, the plain loop computes on this thread and the engine on its own worker;
// both are pinned to the same processor, so the scheduler's placement of threads does not skew the
// comparison. While the engine generates, this thread reads its stream, on the same processor or on
// another one (see bench/README.md: waking a reader on another processor for every token costs
// time on virtual machines).
struct Pinning {
    int compute = -1;
    int reader = -1;
};

Pinning choosePinning()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }
    if (cpus.size() < 2)
        return {};
    return {cpus[cpus.size() - 1], cpus[cpus.size() - 2]};
}

void pinThisThread(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

void unpinThisThread()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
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
    Reference reference(model, kPromptContext, threads);
    const std::string text = promptOfTokens(vocab, kPromptTokens);
    const Pinning pinning = threads == 1 ? choosePinning() : Pinning{};
    engine->submit([&](pellora::LLMCore&) { pinThisThread(pinning.compute); }).get();
    const QString prompt = QString::fromStdString(text);

    // Warm-up of both: first-use allocations stay out of the figures.
    reference.clear();
    reference.readPrompt(vocab, text);
    engine->submit([&](pellora::LLMCore& core) {
        core.resetSession();
        return core.prefillPrompt(prompt);
    }).get();

    const auto runReference = [&](bool& ok) {
        reference.clear();
        const Clock::time_point start = Clock::now();
        ok = reference.readPrompt(vocab, text);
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
        if (engineFirst) {
            ours = runEngine(engineOk);
            plain = runReference(referenceOk);
        } else {
            plain = runReference(referenceOk);
            ours = runEngine(engineOk);
        }
        engineFirst = !engineFirst;
        if (!referenceOk || !engineOk) {
            state.SkipWithError("a prompt could not be read");
            return;
        }
        state.SetIterationTime(ours);
        engineSeconds += ours;
        referenceSeconds += plain;
        tokens += kPromptTokens;
    }
    unpinThisThread();
    report(state, tokens, engineSeconds, tokens, referenceSeconds);
}

void BM_Generation(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const bool readerElsewhere = state.range(1) != 0;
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
    Reference reference(model, contextSize, threads);
    const QString prompt = QString::fromStdString(text);
    const Pinning pinning = threads == 1 ? choosePinning() : Pinning{};
    engine->submit([&](pellora::LLMCore&) { pinThisThread(pinning.compute); }).get();

    // Each returns the seconds taken and sets the number of generated tokens.
    const auto runEngine = [&](double& generated) {
        pinThisThread(readerElsewhere ? pinning.reader : pinning.compute);
        engine->submit([](pellora::LLMCore& core) { core.resetSession(); }).get();
        const Clock::time_point start = Clock::now();
        pellora::GenerationStreams streams = engine->generateStreams(prompt, pellora::ThinkingMode::none);
        streams.output.readAll();
        streams.thinking.readAll();
        const double seconds = secondsSince(start);
        generated = engine->submit([](pellora::LLMCore& core) { return core.currentTokenCount(); }).get() - promptTokens;
        return seconds;
    };
    const auto runReference = [&](double& generated) {
        pinThisThread(pinning.compute);
        reference.clear();
        const Clock::time_point start = Clock::now();
        generated = reference.generate(vocab, text);
        return secondsSince(start);
    };
    double warmUp = 0;
    runReference(warmUp);
    runEngine(warmUp);

    double engineSeconds = 0, referenceSeconds = 0, engineTokens = 0, referenceTokens = 0;
    bool engineFirst = false;
    for (auto _ : state) {
        double generated = 0, plainGenerated = 0, plain = 0, ours = 0;
        if (engineFirst) {
            ours = runEngine(generated);
            plain = runReference(plainGenerated);
        } else {
            plain = runReference(plainGenerated);
            ours = runEngine(generated);
        }
        engineFirst = !engineFirst;
        if (plainGenerated < 0 || generated <= 0) {
            state.SkipWithError("generation failed");
            return;
        }
        state.SetIterationTime(ours);
        engineSeconds += ours;
        referenceSeconds += plain;
        engineTokens += generated;
        referenceTokens += plainGenerated;
    }
    unpinThisThread();
    // Both rates include reading the short prompt, the same work on both sides.
    report(state, engineTokens, engineSeconds, referenceTokens, referenceSeconds);
    state.counters["tokens_per_run"] = engineTokens / double(state.iterations());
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

// One thread with the stream's reader on the compute processor and on another one; several
// threads unpinned.
void generationCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"threads", "reader_elsewhere"});
    b->Args({1, 0});
    b->Args({1, 1});
    if (halfTheProcessors() > 1)
        b->Args({halfTheProcessors(), 1});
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
