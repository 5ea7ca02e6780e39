#pragma once

#include "base/ComputeTeams.h"
#include "llm/EngineBackend.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace pellora {

// The llama.cpp side of the engine. This header names no llama.cpp type; its .cpp is the one file
// of the application that includes llama.h.

// A loaded model file. Freed by its handle, or owned by the engine backend made from it.
class LlamaModel;
struct LlamaModelDeleter {
    void operator()(LlamaModel* model) const noexcept;
};
using LlamaModelHandle = std::unique_ptr<LlamaModel, LlamaModelDeleter>;

// Installs one log callback that discards llama.cpp's and ggml's messages (whisper.cpp logs
// through the same ggml callback). Safe to call any number of times, from any thread.
void installQuietGgmlLogging();

// Loads a GGUF model with default parameters; none when the file cannot be loaded.
LlamaModelHandle loadLlamaModel(const QByteArray& path);
int32_t trainingContextLength(const LlamaModel& model);

// Creates the context (contextSize tokens, embedding output off), the batch and the vocabulary
// access over the model, which the backend then owns. A prompt is computed on threadCount threads
// (every processor this process may use when 0), a single token on as many of them as the processors other
// programs leave free, read through `readLoad` (the machine's load when empty). None when the
// context cannot be made; the model is freed then.
std::unique_ptr<EngineBackend> makeLlamaEngineBackend(LlamaModelHandle model, int32_t contextSize,
                                                      int32_t threadCount = 0,
                                                      ComputeTeams::LoadReading readLoad = {});

} // namespace pellora
