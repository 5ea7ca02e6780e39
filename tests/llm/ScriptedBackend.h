/*
 * Lets engine tests run without a model: a test fills the script and knobs, hands the backend to
 * makeScriptedEngine(), and reads the records through onEngine(). Text becomes ids in tokenize(),
 * addToBatch() collects them, and decodeBatch() checks their positions, records the batch and
 * notes which entries asked for logits. Those entries decide whether banTokens() accepts a ban;
 * sample() then takes the next script token that is not banned and clears the bans. Knobs and
 * records are plain fields without a lock, so once the engine has the backend they must be touched
 * on its thread.
 */
#pragma once

// A deterministic stand-in for the llama.cpp adapter: a small byte-level vocabulary with words and
// control tokens, a context that checks positions like the real one, and a "sampler" that plays
// back a script of tokens (skipping banned ones, as a logit of minus infinity would).

#include "llm/EngineBackend.h"
#include "llm/LLMCore.h"
#include "support/Deadline.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <set>

namespace pellora::test {

class ScriptedBackend : public EngineBackend {
public:
    // One batch slot as it was added; the defaulted equality lets tests compare whole recorded
    // batches with expected ones.
    struct Entry {
        Token token;
        int32_t position;
        bool logits;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // These ids hold only because the constructor adds 256 single-byte pieces first and then the
    // three control pieces in this same order.
    static constexpr Token bos = 256;
    static constexpr Token eos = 257;
    static constexpr Token endOfTurn = 258;

    explicit ScriptedBackend(int32_t contextSize = 64) : m_contextSize(contextSize)
    {
        // The index in m_pieces is the token id, so byte b gets id b: 'A' is token 65.
        for (int b = 0; b < 256; ++b)
            m_pieces.push_back({QByteArray(1, char(b)), false});
        m_pieces.push_back({"<s>", true});
        m_pieces.push_back({"</s>", true});
        m_pieces.push_back({"<end_of_turn>", true});
    }

    // Adds a plain (or control) token and returns its id.
    Token addToken(const QByteArray& piece, bool control = false)
    {
        m_pieces.push_back({piece, control});
        // The id is the last index, so the first token a test adds is 259.
        return Token(m_pieces.size() - 1);
    }
    Token id(const QByteArray& piece) const
    {
        // Added pieces are searched before bytes, so a one-byte piece from addToken() is found
        // under its new id, although tokenize() keeps the byte id, as it replaces a byte only by
        // something longer.
        for (size_t i = 256; i < m_pieces.size(); ++i) {
            if (m_pieces[i].bytes == piece)
                return Token(i);
        }
        // The cast keeps bytes from 0x80 up from turning negative where char is signed: 0xE2 gives
        // 226. Empty or unknown longer text gives noToken.
        return piece.size() == 1 ? Token(static_cast<unsigned char>(piece[0])) : noToken;
    }

    // ---- script and knobs, set before the engine takes the backend ----
    std::deque<Token> script;          // what sample() returns, in order; eos once exhausted
    // The last token is returned without being removed; while it is banned, sample() gives eos
    // instead.
    bool repeatLastForever = false;    // keep returning the last scripted token
    // Must not be negative, since tokenize() casts it to size_t for the insert.
    int extraStartTokens = 1;          // how many start tokens tokenize() adds with addSpecial
    // Failed calls are counted too, so after call 2 fails the next one is number 3.
    int failDecodeNumber = -1;         // the decode call (counting from 0) that fails
    bool embeddingsAvailable = true;
    // Runs after the call's bans are recorded but before a token is picked, so it can still change
    // the script.
    std::function<void(int sampleNumber)> onSample; // runs on the engine's thread
    std::function<void(int decodeNumber)> onDecode; // runs on the engine's thread, before decoding

    // ---- records, read through the engine's thread ----
    std::vector<std::vector<Entry>> decodes;
    std::vector<std::vector<Token>> bans; // one per sample() call
    std::vector<Token> sampled;
    std::vector<Token> accepted; // explicit accepts, outside sampling
    std::vector<SamplingSettings> samplerBuilds;
    int samplerResets = 0;
    int memoryClears = 0;
    int sequenceRemovals = 0;
    std::vector<bool> embeddingSwitches;
    int tokenizeCalls = 0;

    // Failed batches are missing here, because decodeBatch() returns before recording them.
    std::vector<Token> decodedTokens() const
    {
        std::vector<Token> all;
        for (const auto& batch : decodes)
            for (const Entry& e : batch)
                all.push_back(e.token);
        return all;
    }

    // ---- EngineBackend ----
    int32_t vocabularySize() const override { return int32_t(m_pieces.size()); }
    Token newlineToken() const override { return '\n'; }
    Token endOfTurnToken() const override { return endOfTurn; }
    Token separatorToken() const override { return noToken; }
    Token paddingToken() const override { return noToken; }
    Token endToken() const override { return eos; }
    bool isEndOfGeneration(Token token) const override { return token == eos || token == endOfTurn; }

    // The longest piece wins at each byte, with the byte's own id as fallback, so every input can
    // be split. With "ab" added as 259 and "abc" as 260, "abcd" gives 260 and 100.
    int32_t tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial, bool parseSpecial) override
    {
        ++tokenizeCalls;
        std::vector<Token> tokens;
        if (addSpecial)
            tokens.insert(tokens.end(), size_t(extraStartTokens), bos);
        qsizetype at = 0;
        while (at < utf8.size()) {
            Token best = static_cast<unsigned char>(utf8[at]);
            qsizetype bestLength = 1;
            for (size_t i = 256; i < m_pieces.size(); ++i) {
                const auto& p = m_pieces[i];
                // Without parseSpecial, "<s>" stays three bytes: 60, 115 and 62. Asking for more
                // than bestLength also skips empty pieces, so the loop moves on by at least one
                // byte.
                if ((p.control && !parseSpecial) || p.bytes.size() <= bestLength)
                    continue;
                // Near the end mid() returns fewer bytes, which compare unequal, so nothing is
                // read past the text.
                if (utf8.mid(at, p.bytes.size()) == p.bytes) {
                    best = Token(i);
                    bestLength = p.bytes.size();
                }
            }
            tokens.push_back(best);
            at += bestLength;
        }
        // Nothing is written when the room is too small; the negated count tells the caller what
        // to reserve. Five tokens with a capacity of 3 return -5.
        if (int64_t(tokens.size()) > capacity)
            return -int32_t(tokens.size());
        std::copy(tokens.begin(), tokens.end(), out);
        return int32_t(tokens.size());
    }

    // Uses the same negative-size convention as tokenize(). A hidden control token returns 0, and
    // an id outside the vocabulary makes at() throw.
    int32_t tokenToPiece(Token token, char* out, int32_t capacity, bool special) override
    {
        const auto& p = m_pieces.at(size_t(token));
        if (p.control && !special)
            return 0;
        if (p.bytes.size() > capacity)
            return -int32_t(p.bytes.size());
        std::memcpy(out, p.bytes.constData(), size_t(p.bytes.size()));
        return int32_t(p.bytes.size());
    }

    std::optional<QString> chatTemplate() const override { return QStringLiteral("{{ messages }}"); }

    int32_t contextSize() const override { return m_contextSize; }
    int32_t batchTokenCount() const override { return int32_t(m_batch.size()); }
    void clearBatch() override { m_batch.clear(); }
    bool addToBatch(Token token, int32_t position, bool wantsLogits) override
    {
        // A refused token leaves the batch unchanged. Positions are not looked at until
        // decodeBatch().
        if (int32_t(m_batch.size()) >= m_contextSize)
            return false;
        m_batch.push_back({token, position, wantsLogits});
        return true;
    }

    // The whole batch is checked before memory, logits or bans change, so a failed call leaves
    // them as they were. The batch stays filled even on success: without clearBatch(), its old
    // positions fail the next check.
    int32_t decodeBatch() override
    {
        const int number = m_decodeCalls++;
        if (onDecode)
            onDecode(number);
        if (number == failDecodeNumber || m_batch.empty())
            return -1;
        // Like the real context: positions continue exactly where the memory ends, and the
        // context never holds more than its size.
        for (size_t i = 0; i < m_batch.size(); ++i) {
            // With 10 tokens in memory, a batch of three must hold positions 10, 11 and 12. A gap,
            // a repeat, or position 64 in a context of 64 fails it.
            if (m_batch[i].position != m_memoryLength + int32_t(i) || m_batch[i].position >= m_contextSize)
                return -1;
        }
        m_memoryLength += int32_t(m_batch.size());
        decodes.push_back(m_batch);
        // Logits and bans belong to the latest decode, so neither carries over from the batch
        // before.
        m_logitsAt.clear();
        for (size_t i = 0; i < m_batch.size(); ++i) {
            if (m_batch[i].logits)
                m_logitsAt.insert(int32_t(i));
        }
        m_banned.clear();
        return 0;
    }

    // Refuses when the entry at batchIndex asked for no logits. Ids outside the vocabulary are
    // skipped, and repeated calls add up until the next sample() or successful decode.
    bool banTokens(int32_t batchIndex, std::span<const Token> tokens) override
    {
        if (!m_logitsAt.contains(batchIndex))
            return false;
        for (Token t : tokens) {
            if (t >= 0 && t < vocabularySize())
                m_banned.insert(t);
        }
        return true;
    }
    bool hasLogits(int32_t batchIndex) override { return m_logitsAt.contains(batchIndex); }

    void buildSampler(const SamplingSettings& settings) override { samplerBuilds.push_back(settings); }
    bool hasSampler() const override { return !samplerBuilds.empty(); }
    // The index is ignored. Banned script tokens are used up, not saved for later: with 5, 6, 7
    // scripted and 5 banned, the call returns 6 and leaves 7.
    Token sample(int32_t) override
    {
        const int number = int(bans.size());
        bans.emplace_back(m_banned.begin(), m_banned.end());
        if (onSample)
            onSample(number);
        Token token = eos;
        while (!script.empty()) {
            const Token candidate = script.front();
            const bool keep = repeatLastForever && script.size() == 1;
            if (!keep)
                script.pop_front();
            if (!m_banned.contains(candidate)) {
                token = candidate;
                break;
            }
            // The banned token stays at the front, so another round would loop forever; leaving
            // here yields eos.
            if (keep)
                break;
        }
        m_banned.clear();
        sampled.push_back(token);
        return token;
    }
    void acceptToken(Token token) override { accepted.push_back(token); }
    void resetSampler() override { ++samplerResets; }

    // Like clearMemory(), this makes the next batch start at position 0; separate counters let
    // tests tell which one was called.
    void removeAllSequences() override
    {
        ++sequenceRemovals;
        m_memoryLength = 0;
    }
    void clearMemory() override
    {
        ++memoryClears;
        m_memoryLength = 0;
    }

    void setEmbeddingsEnabled(bool enabled) override
    {
        embeddingSwitches.push_back(enabled);
        m_embeddings = enabled;
    }
    int32_t embeddingWidth() const override { return 4; }
    std::optional<std::vector<float>> lastEmbeddings() override
    {
        if (!m_embeddings || !embeddingsAvailable || decodes.empty())
            return std::nullopt;
        // The values are predictable from the last batch: three tokens ending in 'c' give 99, 1, 2
        // and 3. Taking back() twice is valid because decodeBatch() never records an empty batch.
        const float last = float(decodes.back().back().token);
        return std::vector<float>{last, 1.0f, 2.0f, float(decodes.back().size())};
    }

private:
    struct Piece {
        QByteArray bytes;
        bool control;
    };
    std::vector<Piece> m_pieces;
    int32_t m_contextSize;
    std::vector<Entry> m_batch;
    // Indices within the last decoded batch, not positions in the context.
    std::set<int32_t> m_logitsAt;
    std::set<Token> m_banned;
    // Tokens held in memory, and therefore the position at which the next batch must start.
    int32_t m_memoryLength = 0;
    int m_decodeCalls = 0;
    bool m_embeddings = false;
};

// An engine over a scripted backend; the pointer stays valid as long as the engine lives and may
// only be used inside the engine's jobs.
struct ScriptedEngine {
    std::shared_ptr<LLMCore> core;
    ScriptedBackend* backend = nullptr;

    template <typename F>
    auto onEngine(F&& f)
    {
        // The job captures this, so the ScriptedEngine must stay in place until the job has run.
        // The lambda is mutable so that f may change its own captures.
        return await(core->submit([this, f = std::forward<F>(f)](LLMCore& c) mutable { return f(c, *backend); }),
                     "a job on the engine's thread");
    }
};

inline ScriptedEngine makeScriptedEngine(std::unique_ptr<ScriptedBackend> backend, SamplingSettings settings = {})
{
    ScriptedEngine engine;
    // Taken before the moves, which pass on ownership but leave the object at the same address.
    engine.backend = backend.get();
    // A lambda holding the unique_ptr itself could not be copied, as std::function requires; the
    // shared holder makes it copyable. The backend can be handed out once, since a second call
    // would find the holder empty.
    auto shared = std::make_shared<std::unique_ptr<ScriptedBackend>>(std::move(backend));
    engine.core = LLMCore::create([shared] { return std::unique_ptr<EngineBackend>(std::move(*shared)); }, settings);
    return engine;
}

} // namespace pellora::test
