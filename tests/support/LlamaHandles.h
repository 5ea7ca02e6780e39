#pragma once

// Owners for the llama.cpp handles that tests and benchmarks drive directly (the tiny-model
// checks and the plain llama.cpp baseline), so each is freed with its own call.

#include <llama.h>

#include <memory>

namespace pellora::test {

struct LlamaModelDeleter {
    void operator()(llama_model* m) const { llama_model_free(m); }
};
struct LlamaContextDeleter {
    void operator()(llama_context* c) const { llama_free(c); }
};
struct LlamaSamplerDeleter {
    void operator()(llama_sampler* s) const { llama_sampler_free(s); }
};

using LlamaModelPtr = std::unique_ptr<llama_model, LlamaModelDeleter>;
using LlamaContextPtr = std::unique_ptr<llama_context, LlamaContextDeleter>;
using LlamaSamplerPtr = std::unique_ptr<llama_sampler, LlamaSamplerDeleter>;

} // namespace pellora::test
