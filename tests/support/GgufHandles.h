#pragma once

// Owners for the GGUF metadata and ggml shape contexts that the model-file writers use, so each
// is freed with its own call.

#include <ggml.h>
#include <gguf.h>

#include <memory>

namespace pellora::test {

struct GgufDeleter {
    void operator()(gguf_context* ctx) const { gguf_free(ctx); }
};
struct GgmlDeleter {
    void operator()(ggml_context* ctx) const { ggml_free(ctx); }
};

using GgufPtr = std::unique_ptr<gguf_context, GgufDeleter>;
using GgmlPtr = std::unique_ptr<ggml_context, GgmlDeleter>;

} // namespace pellora::test
