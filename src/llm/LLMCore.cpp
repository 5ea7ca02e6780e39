/*
 * Drives one model engine from a serial executor: it turns text into tokens, decodes prompts,
 * samples answers and computes embeddings. A generation is a shared Run passed along a chain of
 * jobs: startRun decodes the prompt, then each runStep samples a token, routes its text to the
 * thinking or the output stream, decodes the token and queues the next step. The steps share
 * m_currentTokenCount, the next free context position, and m_shouldContinuePredicting, which a
 * decoded prompt sets and a stop sequence, a failed decode or a session reset clears. A prompt
 * must be decoded before anything is sampled, because sampling reads the logits of the last
 * decode.
 */
#include "llm/LLMCore.h"

#include "llm/PlainTextTokens.h"

#include "base/Graphemes.h"
#include "llm/LLMError.h"
#include "llm/Utf8Accumulator.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pellora {

namespace {

// Compares from the back, so the size test must come first: without it std::equal would run past
// the front of a shorter list. An empty tail matches everything, which is why sampleToken rules
// out an empty stop sequence beforehand.
bool endsWith(const std::vector<Token>& tokens, const std::vector<Token>& tail)
{
    return tail.size() <= tokens.size() && std::equal(tail.rbegin(), tail.rend(), tokens.rbegin());
}

// Whether the last characters of text are the marker.
bool endsWithMarker(const QString& text, const QString& marker)
{
    // The one-unit comparison spares the character count for text that cannot match. An empty
    // marker has to be refused first, since back() needs at least one unit.
    if (marker.isEmpty() || !text.endsWith(marker.back()))
        return false;
    // Measured in the same characters as dropLastCharacters and holdBack, not in QChars, so all
    // three agree on how long a marker is.
    return Graphemes::suffix(text, Graphemes::count(marker)) == marker;
}

// The count must not exceed the length of the text; callers meet this by having just matched a
// marker of that length at its end.
QString dropLastCharacters(const QString& text, qsizetype count)
{
    return Graphemes::prefix(text, Graphemes::count(text) - count);
}

} // namespace

// The state of one generation, carried from step to step.
struct LLMCore::Run {
    QString prompt;
    ThinkingMode mode = ThinkingMode::none;
    TextStreamWriter thinking;
    TextStreamWriter output;
    // How many characters stay in pending while the run goes on, so that the beginning of a marker
    // is not sent to a reader before the rest of it arrives.
    qsizetype holdBack = 0;
    // Decides which stream deliver() writes to, so text must be delivered before this flips.
    bool inThinking = false;
    // While true the end token may not be sampled; it is set at the start and after a thinking
    // block, so that an answer cannot end before its first token.
    bool banEnd = true;
    // Text already generated but not yet delivered to either stream.
    QString pending;
    // A token can carry only part of a UTF-8 character, so the bytes are gathered across the
    // tokens of a run.
    Utf8Accumulator bytes;

    Run(QString p, ThinkingMode m, TextStreamWriter t, TextStreamWriter o)
        : prompt(std::move(p)), mode(m), thinking(std::move(t)), output(std::move(o))
    {
    }
};

std::shared_ptr<LLMCore> LLMCore::create(BackendFactory factory, const SamplingSettings& settings)
{
    auto core = std::make_shared<LLMCore>(PrivateTag{});
    // Setup runs on the executor like all later work on the backend. Waiting for it here keeps the
    // captured references valid and means that no core is returned before its limits are known.
    core->m_executor.submit([&] { core->setUp(factory, settings); }).get();
    // Not waited for. The job holds a plain pointer, so a queued warm-up does not keep the core
    // alive; the destructor shuts the executor down before the members go.
    core->m_executor.post([engine = core.get()] {
        if (engine->m_backend && !engine->m_stopWarmUp)
            engine->m_backend->warmUp(engine->m_stopWarmUp);
    });
    return core;
}

LLMCore::LLMCore(PrivateTag) {}

LLMCore::~LLMCore()
{
    // Both stops come before the shutdown, which would otherwise have to sit through a warm-up or
    // a whole answer.
    m_stopWarmUp = true;
    requestStop();
    if (m_executor.isCurrentThread()) {
        // Released by one of its own jobs: the jobs still queued point at this object and must not
        // run after it; dropping them drops their runs, whose streams then finish.
        m_executor.shutdown(SerialExecutor::Mode::dropQueued);
        m_backend.reset();
        return;
    }
    // Queued steps of a running generation see the stop and finish their streams before the
    // backend goes; jobs queued behind the release find no backend and do nothing.
    m_executor.post([this] { m_backend.reset(); });
    m_executor.shutdown(SerialExecutor::Mode::finishQueued);
    // Has an effect only if the executor refused the release job above; otherwise the pointer is
    // already empty.
    m_backend.reset();
}

void LLMCore::setUp(const BackendFactory& factory, const SamplingSettings& settings)
{
    m_backend = factory();
    if (!m_backend || m_backend->contextSize() < 1)
        throw LLMFailure(LLMError::contextCreationFailed);
    m_sampling = settings;
    // The context size limits positions, while the vocabulary size limits token ids: a valid id
    // runs from 0 to m_totalTokenCount - 1.
    m_maxTokenCount = m_backend->contextSize();
    m_totalTokenCount = m_backend->vocabularySize();
    rebuildSampler();
}

// The job shares the queue with the generation steps, so it can run between two tokens but never
// during one. False means the executor refused it.
bool LLMCore::post(std::function<void(LLMCore&)> job)
{
    return m_executor.post([this, job = std::move(job)] { job(*this); });
}

void LLMCore::rebuildSampler()
{
    if (m_backend)
        m_backend->buildSampler(m_sampling);
}

std::vector<Token> LLMCore::encode(const QString& text, bool shouldAddBOS, bool special)
{
    const QByteArray bytes = text.toUtf8();
    // Keeps the byte count within a 32-bit length.
    if (bytes.size() >= INT32_MAX)
        throw LLMFailure(LLMError::tokenizationFailed);
    // Text read without special parsing is people's text: it never becomes a marker, not even
    // through a turn token the model file types as user-defined.
    auto tokens = special ? PlainTextTokens::tokenizeOnce(*m_backend, bytes, shouldAddBOS, true)
                          : PlainTextTokens::tokenize(*m_backend, bytes, shouldAddBOS);
    if (!tokens)
        throw LLMFailure(LLMError::tokenizationFailed);
    return std::move(*tokens);
}

QByteArray LLMCore::tokenBytes(Token token, bool special)
{
    if (token < 0 || token >= m_totalTokenCount)
        return {};
    // Both renderings of a token share one cache. With a vocabulary of 1000, token 5 is stored
    // under 5 as plain text and under 1005 as special. The sum is taken in 64 bits, so it cannot
    // overflow.
    const int64_t key = special ? int64_t(token) + m_totalTokenCount : int64_t(token);
    if (const auto cached = m_tokenDecodeCache.find(key); cached != m_tokenDecodeCache.end())
        return cached->second;

    // The first call tries a small buffer. A negative result is the needed size negated: -23 leads
    // to a second call with room for 23 bytes.
    char small[16] = {};
    int32_t length = m_backend->tokenToPiece(token, small, sizeof small, special);
    QByteArray bytes;
    if (length == 0)
        return {};
    if (length > 0) {
        bytes = QByteArray(small, std::min<int32_t>(length, sizeof small));
    } else {
        // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow; it is
        // treated as no text.
        const int32_t needed = length == INT32_MIN ? 0 : -length;
        if (needed <= 0)
            return {};
        QByteArray large(needed, '\0');
        length = m_backend->tokenToPiece(token, large.data(), needed, special);
        if (length < 1)
            return {};
        large.truncate(std::min(length, needed));
        bytes = large;
    }
    m_tokenDecodeCache.emplace(key, bytes);
    return bytes;
}

// Looks at the token alone: one that holds only part of a character gives an empty string, whereas
// takeTokenText joins such parts across tokens.
QString LLMCore::decode(Token token, bool special)
{
    const QByteArray bytes = tokenBytes(token, special);
    if (bytes.isEmpty() || !Utf8Accumulator::isCompleteUtf8(bytes))
        return {};
    QString text = QString::fromUtf8(bytes);
    text.remove(QChar(u'\0'));
    return text;
}

std::optional<QString> LLMCore::getChatTemplateHint()
{
    return m_backend->chatTemplate();
}

// Turns a tokenization failure into noToken, so the lookups built on it do not throw. They store
// that result too and do not try again.
Token LLMCore::firstTokenOf(const QString& text, bool special)
{
    try {
        const std::vector<Token> tokens = encode(text, false, special);
        return tokens.empty() ? EngineBackend::noToken : tokens.front();
    } catch (const LLMFailure&) {
        return EngineBackend::noToken;
    }
}

// Asked of the backend once. The optional tells "not asked yet" from an answer of noToken; the
// other token lookups work the same way.
Token LLMCore::newlineToken()
{
    if (!m_newlineToken)
        m_newlineToken = m_backend->newlineToken();
    return *m_newlineToken;
}

Token LLMCore::endOfTurnToken()
{
    if (!m_endOfTurnToken)
        m_endOfTurnToken = m_backend->endOfTurnToken();
    return *m_endOfTurnToken;
}

Token LLMCore::separatorToken()
{
    if (!m_separatorToken)
        m_separatorToken = m_backend->separatorToken();
    return *m_separatorToken;
}

Token LLMCore::paddingToken()
{
    if (!m_paddingToken)
        m_paddingToken = m_backend->paddingToken();
    return *m_paddingToken;
}

Token LLMCore::endToken()
{
    if (!m_endToken)
        m_endToken = m_backend->endToken();
    return *m_endToken;
}

Token LLMCore::nullToken()
{
    if (!m_nullToken)
        m_nullToken = firstTokenOf(QString(QChar(u'\0')), true);
    return *m_nullToken;
}

Token LLMCore::quoteToken()
{
    if (!m_quoteToken)
        m_quoteToken = firstTokenOf(QStringLiteral("\""), false);
    return *m_quoteToken;
}

Token LLMCore::whitespaceToken()
{
    if (!m_whitespaceToken)
        m_whitespaceToken = firstTokenOf(QStringLiteral(" "), false);
    return *m_whitespaceToken;
}

// The marker texts are searched for in generated text, while the end tokens are what
// closeThinkingBlock writes into the context.
void LLMCore::setThinkingMarkers(std::optional<std::vector<Token>> startTokens,
                                 std::optional<std::vector<Token>> endTokens, std::optional<QString> startMarker,
                                 std::optional<QString> endMarker)
{
    m_thinkingStartTokens = std::move(startTokens);
    m_thinkingEndTokens = std::move(endTokens);
    m_thinkingStartMarker = std::move(startMarker);
    m_thinkingEndMarker = std::move(endMarker);
}

bool LLMCore::addToBatch(Token token, int32_t position, bool wantsLogits)
{
    return m_backend->addToBatch(token, position, wantsLogits);
}

bool LLMCore::prefillPrompt(const QString& prompt)
{
    if (prompt.isEmpty())
        return false;
    // The stop sequence is matched against this buffer, so tokens of an earlier answer must not
    // complete a match in the new one.
    m_tokenBuffer.clear();
    std::vector<Token> tokens;
    try {
        tokens = encode(prompt, true, true);
    } catch (const LLMFailure&) {
        return false;
    }
    if (!tokens.empty() && tokens.back() == nullToken())
        tokens.pop_back();
    if (tokens.empty())
        return false;

    // At least one free position must remain after the prompt.
    const int64_t start = m_currentTokenCount;
    // With 2048 positions and 2000 in use, a prompt of 47 tokens fits and leaves one free; one of
    // 48 is refused.
    if (start + int64_t(tokens.size()) >= m_maxTokenCount)
        return false;

    m_backend->clearBatch();
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Only the last prompt token asks for logits, since the first answer token is sampled from
        // that entry alone.
        if (!addToBatch(tokens[i], static_cast<int32_t>(start + int64_t(i)), i + 1 == tokens.size()))
            return false;
    }
    if (m_backend->decodeBatch() != 0)
        return false;
    // Advanced only after the decode succeeded, so a refused prompt leaves the position where it
    // was.
    m_currentTokenCount += static_cast<int32_t>(tokens.size());
    m_shouldContinuePredicting = true;
    return true;
}

// Samples and decodes in one call, and reports a failed decode as the end token. runStep calls the
// two halves itself so that it can hand out the text in between.
Token LLMCore::sampleNextToken(std::span<const Token> banned)
{
    const Token token = sampleToken(banned);
    if (token == endToken() || !feedToken(token))
        return endToken();
    return token;
}

Token LLMCore::sampleToken(std::span<const Token> banned)
{
    const Token end = endToken();
    if (!m_shouldContinuePredicting || m_currentTokenCount >= m_maxTokenCount || !m_backend->hasSampler())
        return end;

    // The last entry of the last decode is the one whose logits were kept.
    const int32_t index = m_backend->batchTokenCount() - 1;
    // Ids outside the vocabulary are dropped, which covers noToken where the model lacks the token
    // to be banned.
    if (!banned.empty()) {
        std::vector<Token> inVocabulary;
        for (Token token : banned) {
            if (token >= 0 && token < m_totalTokenCount)
                inVocabulary.push_back(token);
        }
        if (!inVocabulary.empty())
            m_backend->banTokens(index, inVocabulary);
    }

    const Token token = m_backend->sample(index);
    if (token == end || m_backend->isEndOfGeneration(token))
        return end;

    // The token that completes the stop sequence is not returned: with a sequence of 7, 8 the
    // sampled 8 comes back as the end token, and the cleared flag makes later calls return the end
    // token too.
    m_tokenBuffer.push_back(token);
    if (m_stopSequenceTokens && !m_stopSequenceTokens->empty() && endsWith(m_tokenBuffer, *m_stopSequenceTokens)) {
        m_shouldContinuePredicting = false;
        return end;
    }
    return token;
}

// Decodes a single token at the next free position and asks for its logits, which the next
// sampling needs. The position moves only on success; a failure stops prediction.
bool LLMCore::feedToken(Token token)
{
    m_backend->clearBatch();
    if (!addToBatch(token, m_currentTokenCount, true) || m_backend->decodeBatch() != 0) {
        m_shouldContinuePredicting = false;
        return false;
    }
    m_currentTokenCount += 1;
    return true;
}

void LLMCore::resetSession()
{
    m_currentTokenCount = 0;
    m_tokenBuffer.clear();
    m_shouldContinuePredicting = false;
    if (m_backend)
        m_backend->removeAllSequences();
}

// Returns before anything is generated. The caller gets the reading ends; the writers live in the
// Run, which lasts as long as a queued step refers to it.
GenerationStreams LLMCore::generateStreams(const QString& prompt, ThinkingMode mode)
{
    auto [thinking, thinkingWriter] = makeTextStream();
    auto [output, outputWriter] = makeTextStream();
    auto run = std::make_shared<Run>(prompt, mode, std::move(thinkingWriter), std::move(outputWriter));
    // The question need not wait for the warm-up: what the warm-up has touched stays touched.
    m_stopWarmUp = true;
    // A refused job drops the run, whose writers finish both streams.
    m_executor.post([this, run] { startRun(run); });
    return {std::move(thinking), std::move(output)};
}

void LLMCore::startRun(const std::shared_ptr<Run>& run)
{
    // Both streams are finished without text, so a reader does not wait for an answer that will
    // not come.
    if (!m_backend || !prefillPrompt(run->prompt)) {
        run->thinking.finish();
        run->output.finish();
        return;
    }
    m_backend->resetSampler();
    // The longer marker decides: "<think>" has 7 characters and "</think>" has 8, so 8 are held
    // back. Without markers this is 0 and text goes out at once.
    run->holdBack = std::max(m_thinkingStartMarker ? Graphemes::count(*m_thinkingStartMarker) : 0,
                             m_thinkingEndMarker ? Graphemes::count(*m_thinkingEndMarker) : 0);
    // In enabled mode the first text counts as thinking without the model having to write the
    // start marker itself.
    run->inThinking = run->mode == ThinkingMode::enabled && m_thinkingStartMarker.has_value();
    run->banEnd = true;
    scheduleStep(run);
}

// Each token is its own job, so work queued on the engine (a reset, a sampler rebuild, a template
// change) runs between two tokens.
void LLMCore::scheduleStep(const std::shared_ptr<Run>& run)
{
    // With no further step to come, the held-back text has to go out here.
    if (!m_executor.post([this, run] { runStep(run); }))
        finishRun(*run, true);
}

void LLMCore::deliver(Run& run, const QString& text)
{
    if (text.isEmpty())
        return;
    if (run.inThinking)
        run.thinking.yield(text);
    else
        run.output.yield(text);
}

// Text held back in case it became a marker is released here, or the last characters of an answer
// would be lost. The thinking stream may already have been finished when its block closed.
void LLMCore::finishRun(Run& run, bool deliverPending)
{
    if (deliverPending)
        deliver(run, run.pending);
    run.pending.clear();
    run.thinking.finish();
    run.output.finish();
}

// The model tried to end inside a thinking block: close the block in the context and go on with
// the answer. False when the context cannot take the closing tokens.
bool LLMCore::closeThinkingBlock(Run& run)
{
    // The caller must have checked that end tokens are set.
    std::vector<Token> closing = *m_thinkingEndTokens;
    closing.push_back(newlineToken());
    for (Token token : closing) {
        if (token < 0 || token >= m_totalTokenCount)
            continue;
        // These tokens are written in rather than sampled, so the sampler is told of them
        // separately.
        m_backend->acceptToken(token);
        m_backend->clearBatch();
        if (!addToBatch(token, m_currentTokenCount, true) || m_backend->decodeBatch() != 0) {
            m_shouldContinuePredicting = false;
            return false;
        }
        m_currentTokenCount += 1;
    }
    // Delivered while inThinking is still true, so the held-back text lands in the thinking
    // stream; the flag changes only afterwards.
    deliver(run, run.pending);
    run.pending.clear();
    run.inThinking = false;
    run.thinking.finish();
    run.banEnd = true;
    return true;
}

void LLMCore::runStep(const std::shared_ptr<Run>& run)
{
    // Checked anew at each step, because a session reset or the release of the backend may have
    // run since the last one.
    if (!m_backend || !m_shouldContinuePredicting || m_currentTokenCount >= m_maxTokenCount) {
        finishRun(*run, true);
        return;
    }
    const Token end = endToken();
    const Token bannedEnd[] = {end};
    const Token token = sampleToken(run->banEnd ? std::span<const Token>(bannedEnd) : std::span<const Token>());

    if (token == end) {
        // An end inside a thinking block ends only the block. The next step samples the first
        // answer token with the end banned, unless the closing used up the context.
        if (run->inThinking && m_thinkingEndTokens) {
            if (!closeThinkingBlock(*run)) {
                finishRun(*run, false);
                return;
            }
            scheduleStep(run);
            return;
        }
        finishRun(*run, true);
        return;
    }

    // The token's text goes out before the token is decoded into the context: a decode takes as
    // long as a token, and the reader should not wait for one it does not need.
    takeTokenText(*run, token);
    feedToken(token); // a refusal stops generation, and the next step ends the run
    scheduleStep(run);
}

void LLMCore::takeTokenText(Run& run, Token token)
{
    run.pending += run.bytes.append(tokenBytes(token, false));

    // In mode none the markers are not looked for and stay in the output as ordinary text.
    if (run.mode != ThinkingMode::none) {
        if (m_thinkingStartMarker && endsWithMarker(run.pending, *m_thinkingStartMarker)) {
            // What precedes the marker belongs to the stream in use until now, so it is delivered
            // before the flag flips; the marker itself is dropped.
            deliver(run, dropLastCharacters(run.pending, Graphemes::count(*m_thinkingStartMarker)));
            run.pending.clear();
            run.inThinking = true;
            // An end is allowed at once here, as runStep answers it by closing the block if end
            // tokens are set.
            run.banEnd = false;
            return;
        }
        if (m_thinkingEndMarker && endsWithMarker(run.pending, *m_thinkingEndMarker)) {
            deliver(run, dropLastCharacters(run.pending, Graphemes::count(*m_thinkingEndMarker)));
            run.pending.clear();
            run.inThinking = false;
            // Finished now rather than with the answer, so a reader of the thinking stream learns
            // at once that it is complete.
            run.thinking.finish();
            run.banEnd = true;
            return;
        }
    }

    if (run.holdBack == 0) {
        deliver(run, run.pending);
        run.pending.clear();
    } else {
        const qsizetype count = Graphemes::count(run.pending);
        // With 8 held back and 11 characters pending, the first 3 go out and 8 stay to be compared
        // with the markers.
        if (count > run.holdBack) {
            const QString head = Graphemes::prefix(run.pending, count - run.holdBack);
            deliver(run, head);
            // remove() counts QChars, so the size of the head is used and not its number of
            // characters.
            run.pending.remove(0, head.size());
        }
    }
    // Reached by a token that completed no marker. It lifts the ban even while its text is still
    // held back.
    run.banEnd = false;
}

const JsonTokenSets& LLMCore::tokenSets()
{
    // Built on first use and kept, since going through a vocabulary is too costly to repeat for
    // each token.
    if (!m_tokenSets)
        m_tokenSets = JsonTokenSets::build(m_totalTokenCount, [this](Token id) { return decode(id, false); });
    return *m_tokenSets;
}

// Only chooses a token. Unlike sampleToken it neither records it nor checks the stop sequence;
// acceptAndDecode is what puts a token into the context.
Token LLMCore::sampleFromAllowedTokens(const TokenSet& allowed)
{
    const Token end = endToken();
    if (!m_shouldContinuePredicting || m_currentTokenCount >= m_maxTokenCount || !m_backend->hasSampler()
        || allowed.empty())
        return end;
    tokenSets();

    std::span<float> logits = m_backend->lastLogits();
    if (!logits.empty()) {
        const size_t count = std::min(logits.size(), static_cast<size_t>(std::max(m_totalTokenCount, 0)));
        size_t kept = 0;
        for (size_t id = 0; id < count; ++id) {
            // The end token stays eligible whether or not it is in the allowed set, so the model
            // can still stop.
            if (Token(id) == end || allowed.contains(Token(id)))
                ++kept;
            else
                logits[id] = -INFINITY;
        }
        // Nothing left to choose from: the sampler would pick from minus infinity alone.
        if (kept == 0)
            return end;
    }
    return m_backend->sample(m_backend->batchTokenCount() - 1);
}

// Counterpart of feedToken that throws instead of returning false; both stop prediction on
// failure. The same accumulator must be passed for successive tokens, or characters split between
// them are lost.
void LLMCore::acceptAndDecode(Token token, Utf8Accumulator& pieces, QString& output)
{
    if (token < 0 || token >= m_totalTokenCount) {
        m_shouldContinuePredicting = false;
        throw LLMFailure(LLMError::decodingFailed);
    }
    m_backend->acceptToken(token);
    m_backend->clearBatch();
    if (!addToBatch(token, m_currentTokenCount, true) || m_backend->decodeBatch() != 0) {
        m_shouldContinuePredicting = false;
        throw LLMFailure(LLMError::decodingFailed);
    }
    m_currentTokenCount += 1;
    // Text is added only after the decode succeeded, so the output does not run ahead of the
    // context.
    output += pieces.append(tokenBytes(token, false));
    m_debugLastGeneratedTokens.push_back(token);
}

void LLMCore::clearContextMemory()
{
    // Positions restart with the memory: a later prompt must not continue at stale positions.
    m_backend->clearMemory();
    m_currentTokenCount = 0;
}

std::vector<Token> LLMCore::tokenizeForEmbeddings(const QString& text)
{
    // Note text: nothing in it is read as a special token.
    std::vector<Token> tokens = encode(text, true, false);
    if (!tokens.empty() && tokens.back() == nullToken())
        tokens.pop_back();
    return tokens;
}

void LLMCore::decodeEmbeddingBatch(const std::vector<Token>& tokens)
{
    if (tokens.empty())
        throw LLMFailure(LLMError::tokenizationFailed);
    // Filling the context completely is allowed here, unlike in prefillPrompt, because no answer
    // has to fit behind the text.
    if (tokens.size() > size_t(m_maxTokenCount))
        throw LLMFailure(LLMError::inputTooLong);
    m_backend->clearBatch();
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Positions start at 0, so the context memory must have been cleared beforehand.
        if (!addToBatch(tokens[i], static_cast<int32_t>(i), i + 1 == tokens.size()))
            throw LLMFailure(LLMError::inputTooLong);
    }
    if (m_backend->decodeBatch() != 0)
        throw LLMFailure(LLMError::embeddingsFailed);
}

// Needs a successful decode with embeddings switched on just before it.
std::vector<float> LLMCore::readEmbeddings()
{
    std::optional<std::vector<float>> values = m_backend->lastEmbeddings();
    if (!values)
        throw LLMFailure(LLMError::embeddingsFailed);
    return std::move(*values);
}

std::vector<float> LLMCore::computeEmbeddings(const QString& text)
{
    if (text.isEmpty())
        throw LLMFailure(LLMError::inputTooLong);
    m_backend->setEmbeddingsEnabled(true);
    // The embedding output is switched off again whatever happens.
    struct EmbeddingsOff {
        EngineBackend& backend;
        ~EmbeddingsOff() { backend.setEmbeddingsEnabled(false); }
    } off{*m_backend};

    // Embeddings use the same context as the conversation, so whatever a conversation had built up
    // there is gone after this call.
    clearContextMemory();
    const std::vector<Token> tokens = tokenizeForEmbeddings(text);
    decodeEmbeddingBatch(tokens);
    std::vector<float> vector = readEmbeddings();
    // Leaves the context empty, so a later prompt starts at position 0 and does not follow on from
    // this text.
    clearContextMemory();
    return vector;
}

} // namespace pellora
