#pragma once

#include "llm/SamplingSettings.h"
#include "llm/TokenSequence.h"

#include <QByteArray>
#include <QString>

#include <atomic>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

// The model, vocabulary, context, batch and sampler chain the engine drives, behind the few calls
// the engine makes. The real one is the llama.cpp adapter; tests script a fake. Every call comes
// from the engine's own thread.
class EngineBackend {
public:
    virtual ~EngineBackend() = default;

    // Vocabulary. Ids the vocabulary lacks are reported as noToken.
    static constexpr Token noToken = -1;
    virtual int32_t vocabularySize() const = 0;
    virtual Token newlineToken() const = 0;
    virtual Token endOfTurnToken() const = 0;
    virtual Token separatorToken() const = 0;
    virtual Token paddingToken() const = 0;
    virtual Token endToken() const = 0;
    virtual bool isEndOfGeneration(Token token) const = 0;
    // How the vocabulary types a token. Control tokens come out of the tokenizer only when it is
    // asked to parse special text; user-defined ones it matches in any text.
    enum class TokenType { normal, control, userDefined };
    virtual TokenType tokenType(Token token) const
    {
        (void)token;
        return TokenType::normal;
    }

    // Writes at most `capacity` ids; returns their count, or a negative number when more room is
    // needed (minus the count needed, or INT32_MIN when the count does not fit 32 bits).
    virtual int32_t tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial,
                             bool parseSpecial) = 0;
    // Writes the token's bytes; returns their count, or minus the room needed.
    virtual int32_t tokenToPiece(Token token, char* out, int32_t capacity, bool special) = 0;
    // The chat template stored in the model file, if any.
    virtual std::optional<QString> chatTemplate() const = 0;

    // Context and batch. The batch holds contextSize() tokens.
    virtual int32_t contextSize() const = 0;
    virtual int32_t batchTokenCount() const = 0;
    virtual void clearBatch() = 0;
    // Appends one entry of sequence 0; false (and nothing written) when the batch is full.
    virtual bool addToBatch(Token token, int32_t position, bool wantsLogits) = 0;
    // Runs the batch; 0 on success.
    virtual int32_t decodeBatch() = 0;
    // The threads a batch of several tokens (a prompt) and a single token are computed on now;
    // 0 where the backend does not say (a fake).
    struct ComputeThreads {
        int prompt = 0;
        int step = 0;
        friend bool operator==(const ComputeThreads&, const ComputeThreads&) = default;
    };
    virtual ComputeThreads computeThreads() const { return {}; }
    // Sets the logits of the given ids at that batch entry to minus infinity; false when the entry
    // has no logits. Ids outside the vocabulary are skipped.
    virtual bool banTokens(int32_t batchIndex, std::span<const Token> tokens) = 0;
    // Whether the last decode kept logits for that batch entry.
    virtual bool hasLogits(int32_t batchIndex) = 0;
    // The logits of the last output of the last decode, one per vocabulary entry, to be changed in
    // place before sample(); empty when the last decode kept none.
    virtual std::span<float> lastLogits() { return {}; }

    // Sampler chain: penalties, top-k, top-p, temperature, seeded distribution.
    virtual void buildSampler(const SamplingSettings& settings) = 0;
    virtual bool hasSampler() const = 0;
    // Samples from the logits of that batch entry; the chain accepts the result.
    virtual Token sample(int32_t batchIndex) = 0;
    virtual void acceptToken(Token token) = 0;
    virtual void resetSampler() = 0;

    // Computes one batch as large as a prompt's piece and forgets it, so the first answer does not
    // pay for the first touch of the model's pages and buffers and the team's threads starting.
    // Returns early, the context's memory empty, once `stop` is set (read between operations).
    // Nothing to do where there is no such cost (a fake).
    virtual void warmUp(const std::atomic<bool>& stop) { (void)stop; }

    // Memory of the context.
    virtual void removeAllSequences() = 0;
    virtual void clearMemory() = 0;

    // Embedding output, normally off.
    virtual void setEmbeddingsEnabled(bool enabled) = 0;
    virtual int32_t embeddingWidth() const = 0;
    // The embedding of the last output of the last decode, embeddingWidth() values; none when
    // there is none.
    virtual std::optional<std::vector<float>> lastEmbeddings() = 0;
};

} // namespace pellora
