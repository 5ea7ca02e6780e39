#pragma once

#include <QString>

#include <cstdint>

namespace pellora::test {

// Random-weight models generated at test time (no weights can be downloaded on build machines).

struct TinyLlamaOptions {
    int embeddingLength = 64;
    int blockCount = 2;
    int headCount = 4;
    int headCountKv = 2;
    int feedForwardLength = 128;
    int contextLength = 512;
    uint32_t seed = 42;
    // Adds "<start_of_turn>" and "<end_of_turn>" as CONTROL tokens and a Gemma-style chat template.
    bool withChatControlTokens = true;
    // Types the two turn tokens as USER_DEFINED instead, as some published conversions do; the
    // tokenizer then finds them in any text. (llama.cpp still retypes "<end_of_turn>" as CONTROL
    // when it takes it for the end-of-turn token.)
    bool turnTokensUserDefined = false;
};

// Writes a llama-architecture GGUF with the 32,000-token SPM vocabulary of the llama.cpp tree
// (f16 matrices, random weights from the seed). With the control tokens, "<start_of_turn>" is
// id 32000, "<end_of_turn>" id 32001 and also the end-of-turn token.
// Returns false (and leaves no file) on failure.
bool writeTinyLlamaModel(const QString& path, const TinyLlamaOptions& options = {});

// The chat template stored in a tiny model written with withChatControlTokens.
const char* tinyLlamaChatTemplate();

// The benchmark-size variant (a few hundred million parameters), generated once into the
// dependency cache and reused; returns its path or an empty string on failure.
QString benchmarkLlamaModelPath();

// A random-weight model of the chat model's shape and size: the gemma3n architecture at its
// 4B-effective size (35 blocks 2048 wide, per-layer embeddings), the 262,144-token Gemma
// vocabulary, quantised by llama.cpp to Q4_K_M (about 4.5 GB). Generated once into the same cache
// as the benchmark model (several minutes and 14 GB of temporary disk); returns its path or an
// empty string on failure.
QString chatSizeModelPath();

struct TinyWhisperOptions {
    int state = 64;
    int heads = 2;
    int encoderLayers = 2;
    int decoderLayers = 3; // two decoder layers would trigger whisper.cpp's distilled-model rule
    uint32_t seed = 7;
};

// Writes a whisper.cpp legacy-format model (GPT-2 vocabulary) that whisper_full accepts.
bool writeTinyWhisperModel(const QString& path, const TinyWhisperOptions& options = {});

// Routes llama.cpp, whisper.cpp and ggml messages to one callback that keeps only errors, so
// test and benchmark output stays readable. Safe to call more than once.
void silenceModelLogging();

} // namespace pellora::test
