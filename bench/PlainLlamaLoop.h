#pragma once

// The plain llama.cpp loop the language engine is compared against: the same context, batch,
// threads and sampler chain as the engine's adapter, without streams, jobs or threads of our own.
// Shared by the engine and service benchmarks.

#include "llm/SamplingSettings.h"

#include <llama.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pellora::bench {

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
using ModelPtr = std::unique_ptr<llama_model, ModelFree>;

// The engine's sampler chain, rebuilt by hand.
inline std::unique_ptr<llama_sampler, SamplerFree> referenceSampler(const llama_vocab* vocab,
                                                                    const SamplingSettings& s)
{
    std::unique_ptr<llama_sampler, SamplerFree> chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(llama_vocab_n_tokens(vocab), s.repetitionLookback,
                                                                      s.repeatPenalty, 0.0f, 0.0f));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(s.topK));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(s.topP, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(s.temp));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(s.seed));
    return chain;
}

inline std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text)
{
    std::vector<llama_token> tokens(text.size() + 8);
    const int32_t n = llama_tokenize(vocab, text.data(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()),
                                     true, true);
    tokens.resize(size_t(std::max(0, n)));
    return tokens;
}

// Plain text that tokenizes to exactly `count` tokens, start token included.
inline std::string promptOfTokens(const llama_vocab* vocab, int count)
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

struct PlainLoop {
    std::unique_ptr<llama_context, ContextFree> context;
    std::unique_ptr<llama_batch, BatchFree> batch;
    std::unique_ptr<llama_sampler, SamplerFree> sampler;
    const llama_vocab* vocab = nullptr;
    int32_t capacity = 0;

    PlainLoop(llama_model* model, int32_t contextSize, int threads, const SamplingSettings& sampling)
        : vocab(llama_model_get_vocab(model))
        , capacity(contextSize)
    {
        llama_context_params params = llama_context_default_params();
        params.n_ctx = uint32_t(contextSize);
        params.n_batch = uint32_t(contextSize);
        params.n_threads = threads;
        params.n_threads_batch = threads;
        context.reset(llama_init_from_model(model, params));
        batch.reset(new llama_batch(llama_batch_init(contextSize, 0, 1)));
        sampler = referenceSampler(vocab, sampling);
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
    bool readPrompt(const std::string& text) { return decode(tokenize(vocab, text), 0); }

    // The engine's run without its streams: the prompt, then sample and decode until the context
    // is full, the model ends or `limit` tokens are made; returns the number of generated tokens
    // (-1 when the prompt is refused). `afterPrompt` is called once the prompt has been read.
    template <typename AfterPrompt>
    int generate(const std::string& prompt, int limit, AfterPrompt afterPrompt)
    {
        const std::vector<llama_token> tokens = tokenize(vocab, prompt);
        if (!decode(tokens, 0))
            return -1;
        afterPrompt();
        llama_sampler_reset(sampler.get());
        int32_t position = int32_t(tokens.size());
        int generated = 0;
        while (position < capacity && generated < limit) {
            const llama_token next = llama_sampler_sample(sampler.get(), context.get(), batch->n_tokens - 1);
            if (llama_vocab_is_eog(vocab, next) || !decode({next}, position))
                break;
            ++position;
            ++generated;
        }
        return generated;
    }
    int generate(const std::string& prompt) { return generate(prompt, capacity, [] {}); }
};

// Processors this process may run on, in order.
inline std::vector<int> allowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }
    return cpus;
}

// Pins the calling thread to the processors; an empty list allows every processor.
inline void pinThisThread(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (cpus.empty() || std::find(cpus.begin(), cpus.end(), cpu) != cpus.end())
            CPU_SET(cpu, &set);
    }
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

} // namespace pellora::bench
