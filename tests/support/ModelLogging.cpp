#include "support/TinyModels.h"

#include <llama.h>
#include <whisper.h>

#include <cstdio>

namespace pellora::test {

namespace {
// One callback for all three libraries: llama_log_set and whisper_log_set each also install it
// as ggml's, so a second, different callback would silently replace the first for ggml.
void keepErrorsOnly(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}
} // namespace

void silenceModelLogging()
{
    llama_log_set(keepErrorsOnly, nullptr);
    whisper_log_set(keepErrorsOnly, nullptr);
}

} // namespace pellora::test
