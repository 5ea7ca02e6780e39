// Token generation through plain llama.cpp calls: the baseline that engine benchmarks are
// compared with. A ~270M-parameter f16 llama model with random weights (generated once and
// cached) reads a short prompt, then 64 tokens are generated greedily; only the generation is
// timed. Compare with llama-bench, see bench/README.md.
#include "support/LlamaHandles.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <QFile>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGeneratedTokens = 64;
constexpr const char* kPrompt = "Summarise the meeting notes from Tuesday in three short bullet points.";

using pellora::test::LlamaContextPtr;
using pellora::test::LlamaModelPtr;
using pellora::test::LlamaSamplerPtr;

// Loaded on first use, freed by main before the backend goes.
LlamaModelPtr& loadedModel()
{
    static LlamaModelPtr model;
    return model;
}

llama_model* benchmarkModel()
{
    LlamaModelPtr& model = loadedModel();
    if (!model) {
        const QString path = pellora::test::benchmarkLlamaModelPath();
        if (!path.isEmpty())
            model.reset(llama_model_load_from_file(QFile::encodeName(path).constData(), llama_model_default_params()));
    }
    return model.get();
}

// Physical cores are what llama.cpp scales with; hardware_concurrency counts hyper-threads.
int defaultThreadCount()
{
    const unsigned logical = std::max(1u, std::thread::hardware_concurrency());
    return int(std::max(1u, logical / 2));
}

void BM_LlamaTokenGeneration(benchmark::State& state)
{
    llama_model* model = benchmarkModel();
    if (!model) {
        state.SkipWithError("the benchmark model could not be generated or loaded");
        return;
    }
    const int threads = int(state.range(0));
    llama_context_params params = llama_context_default_params();
    params.n_ctx = 512;
    params.n_batch = 512;
    params.n_threads = threads;
    params.n_threads_batch = threads;
    const LlamaContextPtr ctx(llama_init_from_model(model, params));
    const LlamaSamplerPtr sampler(llama_sampler_init_greedy());
    if (!ctx || !sampler) {
        state.SkipWithError("no llama context");
        return;
    }

    const llama_vocab* vocab = llama_model_get_vocab(model);
    const std::string text = kPrompt;
    std::vector<llama_token> prompt(text.size() + 8);
    prompt.resize(size_t(std::max(0, llama_tokenize(vocab, text.data(), int32_t(text.size()), prompt.data(),
                                                    int32_t(prompt.size()), true, false))));

    // Clears the cache, reads the prompt and generates; only the generation runs under the timer.
    // End-of-generation tokens are not honoured: every run produces the same number of tokens.
    const auto run = [&](bool timed) {
        if (timed)
            state.PauseTiming();
        llama_memory_clear(llama_get_memory(ctx.get()), true);
        bool ok = llama_decode(ctx.get(), llama_batch_get_one(prompt.data(), int32_t(prompt.size()))) == 0;
        if (timed)
            state.ResumeTiming();
        for (int i = 0; ok && i < kGeneratedTokens; ++i) {
            llama_token next = llama_sampler_sample(sampler.get(), ctx.get(), -1);
            ok = llama_decode(ctx.get(), llama_batch_get_one(&next, 1)) == 0;
        }
        return ok;
    };

    if (!run(false)) { // warm-up: first-use allocations and page faults stay out of the numbers
        state.SkipWithError("llama_decode failed");
        return;
    }
    for (auto _ : state) {
        if (!run(true)) {
            state.SkipWithError("llama_decode failed");
            break;
        }
    }
    state.counters["tokens_per_second"] = benchmark::Counter(kGeneratedTokens, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["prompt_tokens"] = double(prompt.size());
}

BENCHMARK(BM_LlamaTokenGeneration)
    ->ArgName("threads")
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Arg(1);
        if (defaultThreadCount() > 1)
            b->Arg(defaultThreadCount());
    })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    pellora::test::silenceModelLogging();
    llama_backend_init();
    const int status = pellora::bench::runBenchmarks(argc, argv);
    loadedModel().reset();
    llama_backend_free();
    return status;
}
