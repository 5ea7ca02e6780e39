#pragma once

#include "base/SerialExecutor.h"
#include "llm/EngineBackend.h"
#include "llm/SamplingSettings.h"
#include "llm/TextStream.h"
#include "llm/ThinkingMode.h"
#include "llm/TokenSequence.h"
#include "llm/Utf8Accumulator.h"
#include "llm/json/JsonTokenSets.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pellora {

// The two streams of one generation: the model's thinking and the answer.
struct GenerationStreams {
    TextStream thinking;
    TextStream output;
};

// The engine under the local language model. It owns one backend (model, vocabulary, context,
// batch, sampler chain) and one thread: every backend call runs on that thread, one job at a time,
// so the engine behaves as an actor. Callers reach it with submit()/post(); the few members marked
// "any thread" are safe to call from elsewhere.
class LLMCore {
    struct PrivateTag {};

public:
    using BackendFactory = std::function<std::unique_ptr<EngineBackend>()>;

    // Builds the engine, running the factory on the engine's thread. Throws LLMFailure with the
    // factory's error, or contextCreationFailed when it gives no backend. The backend's warm-up is
    // then queued on the engine's thread, without waiting for it: jobs submitted meanwhile run
    // after it; a question (generateStreams) or releasing the engine stops it.
    static std::shared_ptr<LLMCore> create(BackendFactory factory, const SamplingSettings& settings);

    explicit LLMCore(PrivateTag);
    // Ends a running generation (its streams finish) and releases the backend on the engine's thread.
    ~LLMCore();
    LLMCore(const LLMCore&) = delete;
    LLMCore& operator=(const LLMCore&) = delete;

    // ---- Any thread ----

    // Runs job(engine) on the engine's thread; the future carries its result or exception.
    template <typename F>
    auto submit(F&& job) -> std::future<std::invoke_result_t<std::decay_t<F>&, LLMCore&>>
    {
        return m_executor.submit([this, job = std::forward<F>(job)]() mutable { return job(*this); });
    }
    // Queues job(engine) without waiting; false when the engine is shutting down.
    bool post(std::function<void(LLMCore&)> job);

    // Asks a running generation to stop. This is a flag read between tokens, never a job queued
    // behind the generation.
    void requestStop() { m_shouldContinuePredicting = false; }
    bool shouldContinuePredicting() const { return m_shouldContinuePredicting; }
    int32_t currentTokenCount() const { return m_currentTokenCount; }
    int32_t maxTokenCount() const { return m_maxTokenCount; }
    int32_t totalTokenCount() const { return m_totalTokenCount; }

    // Starts generating an answer to the prompt and returns its two streams at once; both always
    // finish, empty when the prompt is refused.
    GenerationStreams generateStreams(const QString& prompt, ThinkingMode mode);

    // ---- Engine thread only (inside submit/post jobs) ----

    EngineBackend& backend() { return *m_backend; }

    const SamplingSettings& sampling() const { return m_sampling; }
    // Stores new settings; they take effect with the next rebuildSampler().
    void setSampling(const SamplingSettings& settings) { m_sampling = settings; }
    void rebuildSampler();

    // Text to token ids. Throws LLMFailure(tokenizationFailed) when the tokenizer cannot give them.
    std::vector<Token> encode(const QString& text, bool shouldAddBOS, bool special);
    // A token's text; empty when it is not whole UTF-8 on its own or not in the vocabulary.
    QString decode(Token token, bool special);
    // A token's bytes, memoised (plain and special renderings apart).
    QByteArray tokenBytes(Token token, bool special);
    std::optional<QString> getChatTemplateHint();

    bool prefillPrompt(const QString& prompt);
    // False (nothing written) when the batch is full.
    bool addToBatch(Token token, int32_t position, bool wantsLogits);
    // Samples the next token and decodes it into the context (sampleToken, then feedToken).
    Token sampleNextToken(std::span<const Token> banned);
    // Samples the next token without decoding it: the end token when generation has stopped, the
    // context is full, the model ended or a stop sequence is complete.
    Token sampleToken(std::span<const Token> banned);
    // Decodes a sampled token into the context, so the next one can be sampled. False, and
    // generation stops, when the context refuses it.
    bool feedToken(Token token);
    // Forgets the conversation held in the context; sampler, token texts and template settings stay.
    void resetSession();

    // Embedding of a text: the hidden state of its last token. Empties the context's memory.
    std::vector<float> computeEmbeddings(const QString& text);
    std::vector<Token> tokenizeForEmbeddings(const QString& text);
    void decodeEmbeddingBatch(const std::vector<Token>& tokens);
    std::vector<float> readEmbeddings();

    // JSON-constrained generation. The token sets are built on first use and kept.
    const JsonTokenSets& tokenSets();
    // Samples the next token with every token outside the set masked out, except the end token,
    // which keeps its own chance. The end token without sampling when generation has stopped,
    // the context is full, there is no sampler or nothing is allowed.
    Token sampleFromAllowedTokens(const TokenSet& allowed);
    // Lets the sampler chain record the token, decodes it into the context and appends its text to
    // the output; `pieces` keeps the bytes of a character split over several tokens until it is
    // whole. Throws LLMFailure(decodingFailed), and stops generation, when the context refuses it.
    void acceptAndDecode(Token token, Utf8Accumulator& pieces, QString& output);

    const std::vector<Token>& tokenBuffer() const { return m_tokenBuffer; }
    const std::vector<Token>& getLastGeneratedTokens() const { return m_debugLastGeneratedTokens; }
    std::vector<Token>& debugLastGeneratedTokens() { return m_debugLastGeneratedTokens; }

    // Special tokens, each computed on first use; noToken when the vocabulary has none.
    Token newlineToken();
    Token endOfTurnToken();
    Token separatorToken();
    Token paddingToken();
    Token endToken();
    Token nullToken();
    Token quoteToken();
    Token whitespaceToken();
    void setNewlineToken(Token token) { m_newlineToken = token; }
    void setEndOfTurnToken(Token token) { m_endOfTurnToken = token; }
    void setSeparatorToken(Token token) { m_separatorToken = token; }
    void setPaddingToken(Token token) { m_paddingToken = token; }

    // Template settings.
    const std::optional<std::vector<Token>>& stopSequenceTokens() const { return m_stopSequenceTokens; }
    void setStopSequenceTokens(std::optional<std::vector<Token>> tokens) { m_stopSequenceTokens = std::move(tokens); }
    const std::optional<std::vector<Token>>& thinkingStartTokens() const { return m_thinkingStartTokens; }
    const std::optional<std::vector<Token>>& thinkingEndTokens() const { return m_thinkingEndTokens; }
    const std::optional<QString>& thinkingStartMarker() const { return m_thinkingStartMarker; }
    const std::optional<QString>& thinkingEndMarker() const { return m_thinkingEndMarker; }
    // All four thinking fields change together.
    void setThinkingMarkers(std::optional<std::vector<Token>> startTokens, std::optional<std::vector<Token>> endTokens,
                            std::optional<QString> startMarker, std::optional<QString> endMarker);

private:
    struct Run;

    void setUp(const BackendFactory& factory, const SamplingSettings& settings);
    Token firstTokenOf(const QString& text, bool special);
    void clearContextMemory();
    void startRun(const std::shared_ptr<Run>& run);
    void scheduleStep(const std::shared_ptr<Run>& run);
    void runStep(const std::shared_ptr<Run>& run);
    bool closeThinkingBlock(Run& run);
    void deliver(Run& run, const QString& text);
    // Adds a sampled token's text to the run and delivers what may be shown of it yet.
    void takeTokenText(Run& run, Token token);
    void finishRun(Run& run, bool deliverPending);

    std::unique_ptr<EngineBackend> m_backend;
    SamplingSettings m_sampling;
    int32_t m_maxTokenCount = 0;
    int32_t m_totalTokenCount = 0;

    std::optional<Token> m_newlineToken;
    std::optional<Token> m_endOfTurnToken;
    std::optional<Token> m_separatorToken;
    std::optional<Token> m_paddingToken;
    std::optional<Token> m_endToken;
    std::optional<Token> m_nullToken;
    std::optional<Token> m_quoteToken;
    std::optional<Token> m_whitespaceToken;

    std::optional<std::vector<Token>> m_thinkingStartTokens;
    std::optional<std::vector<Token>> m_thinkingEndTokens;
    std::optional<QString> m_thinkingStartMarker;
    std::optional<QString> m_thinkingEndMarker;
    std::optional<std::vector<Token>> m_stopSequenceTokens;

    std::vector<Token> m_tokenBuffer;
    std::unordered_map<int64_t, QByteArray> m_tokenDecodeCache;
    std::atomic<bool> m_shouldContinuePredicting{false};
    // Set once a question arrives or the engine is being released (any thread); a warm-up stops
    // at it.
    std::atomic<bool> m_stopWarmUp{false};
    std::atomic<int32_t> m_currentTokenCount{0};
    std::vector<Token> m_debugLastGeneratedTokens;
    std::optional<JsonTokenSets> m_tokenSets;

    // Declared last: destroyed first, after the destructor has already drained it.
    SerialExecutor m_executor;
};

} // namespace pellora
