#pragma once

#include "llm/EngineBackend.h"

#include <memory>

namespace pellora {

// An engine backend that tokenizes a marked prompt (MarkedPrompt) piece by piece: the
// template's markers with control tokens recognised when the caller asks for that, every piece
// of content as plain text (PlainTextTokens), so text from a note can never become a control
// token, not even where the model file types its turn tokens as user-defined. Text without
// markers, and every other call, goes to the wrapped backend unchanged.
class MarkedPromptBackend : public EngineBackend {
public:
    explicit MarkedPromptBackend(std::unique_ptr<EngineBackend> inner);

    int32_t vocabularySize() const override { return m_inner->vocabularySize(); }
    Token newlineToken() const override { return m_inner->newlineToken(); }
    Token endOfTurnToken() const override { return m_inner->endOfTurnToken(); }
    Token separatorToken() const override { return m_inner->separatorToken(); }
    Token paddingToken() const override { return m_inner->paddingToken(); }
    Token endToken() const override { return m_inner->endToken(); }
    bool isEndOfGeneration(Token token) const override { return m_inner->isEndOfGeneration(token); }
    TokenType tokenType(Token token) const override { return m_inner->tokenType(token); }

    int32_t tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial,
                     bool parseSpecial) override;
    int32_t tokenToPiece(Token token, char* out, int32_t capacity, bool special) override
    {
        return m_inner->tokenToPiece(token, out, capacity, special);
    }
    std::optional<QString> chatTemplate() const override { return m_inner->chatTemplate(); }

    int32_t contextSize() const override { return m_inner->contextSize(); }
    int32_t batchTokenCount() const override { return m_inner->batchTokenCount(); }
    void clearBatch() override { m_inner->clearBatch(); }
    bool addToBatch(Token token, int32_t position, bool wantsLogits) override
    {
        return m_inner->addToBatch(token, position, wantsLogits);
    }
    int32_t decodeBatch() override { return m_inner->decodeBatch(); }
    bool banTokens(int32_t batchIndex, std::span<const Token> tokens) override
    {
        return m_inner->banTokens(batchIndex, tokens);
    }
    bool hasLogits(int32_t batchIndex) override { return m_inner->hasLogits(batchIndex); }
    std::span<float> lastLogits() override { return m_inner->lastLogits(); }

    void buildSampler(const SamplingSettings& settings) override { m_inner->buildSampler(settings); }
    bool hasSampler() const override { return m_inner->hasSampler(); }
    Token sample(int32_t batchIndex) override { return m_inner->sample(batchIndex); }
    void acceptToken(Token token) override { m_inner->acceptToken(token); }
    void resetSampler() override { m_inner->resetSampler(); }

    void warmUp(const std::atomic<bool>& stop) override { m_inner->warmUp(stop); }
    void removeAllSequences() override { m_inner->removeAllSequences(); }
    void clearMemory() override { m_inner->clearMemory(); }

    void setEmbeddingsEnabled(bool enabled) override { m_inner->setEmbeddingsEnabled(enabled); }
    int32_t embeddingWidth() const override { return m_inner->embeddingWidth(); }
    std::optional<std::vector<float>> lastEmbeddings() override { return m_inner->lastEmbeddings(); }

private:
    std::unique_ptr<EngineBackend> m_inner;
};

} // namespace pellora
