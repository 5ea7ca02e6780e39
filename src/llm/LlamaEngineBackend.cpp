/*
 * Runs the engine's backend operations on llama.cpp. A model is loaded into a handle, and
 * makeLlamaEngineBackend then takes it out and builds a context and a batch of equal capacity
 * around it. Text becomes tokens, tokens are gathered in the batch, decodeBatch computes them, and
 * the sampler chain or the logits readers work on what that decode left in the context. Nothing
 * here locks the context, so calls have to come one at a time, as they do on LLMCore's single
 * thread.
 */
#include "llm/LlamaEngineBackend.h"

#include "base/ComputeTeams.h"

#include <llama.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace pellora {

namespace {

struct ModelFree {
    void operator()(llama_model* model) const noexcept { llama_model_free(model); }
};
struct ContextFree {
    void operator()(llama_context* context) const noexcept { llama_free(context); }
};
struct SamplerFree {
    void operator()(llama_sampler* sampler) const noexcept { llama_sampler_free(sampler); }
};
// llama_batch_free releases the arrays inside the batch but not the struct, which came from new,
// so both steps are needed, in this order.
struct BatchFree {
    void operator()(llama_batch* batch) const noexcept
    {
        llama_batch_free(*batch);
        delete batch;
    }
};

// Drops every level, errors included, so a failed load shows only as a null result.
void discardLog(ggml_log_level, const char*, void*) {}

// llama.cpp's abort callback: asked between the operations of a computation.
bool stopWhenSet(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load();
}

void ensureBackendStarted()
{
    // Threads arriving while the first is still inside llama_backend_init wait for it, so none
    // goes on to load a model too early.
    static std::once_flag started;
    std::call_once(started, [] { llama_backend_init(); });
}

// The processors this process may use (affinity and CPU quota), not every online one.
int32_t usableProcessorCount()
{
    // A count of 0 becomes 1 and 5000 becomes 1024.
    return static_cast<int32_t>(std::clamp(ComputeTeams::availableProcessors(), 1, 1024));
}

} // namespace

class LlamaModel {
public:
    explicit LlamaModel(llama_model* model) : handle(model) {}
    std::unique_ptr<llama_model, ModelFree> handle;
};

// Defined where LlamaModel is complete, so the delete also frees the llama.cpp model, unless it
// has been moved out.
void LlamaModelDeleter::operator()(LlamaModel* model) const noexcept
{
    delete model;
}

void installQuietGgmlLogging()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        llama_log_set(discardLog, nullptr);
        ggml_log_set(discardLog, nullptr);
    });
}

LlamaModelHandle loadLlamaModel(const QByteArray& path)
{
    ensureBackendStarted();
    llama_model* model = llama_model_load_from_file(path.constData(), llama_model_default_params());
    if (!model)
        return nullptr;
    return LlamaModelHandle(new LlamaModel(model));
}

// Ask before handing the model to makeLlamaEngineBackend, which consumes the handle and its
// wrapper.
int32_t trainingContextLength(const LlamaModel& model)
{
    return llama_model_n_ctx_train(model.handle.get());
}

namespace {

class LlamaEngineBackend final : public EngineBackend {
public:
    // The initialisers depend on the order of the member declarations: m_vocab is read from the
    // m_model just moved in, and m_vocabularySize from m_vocab. Reordering the members would read
    // them before they are set.
    LlamaEngineBackend(std::unique_ptr<llama_model, ModelFree> model, std::unique_ptr<llama_context, ContextFree> context,
                       std::unique_ptr<llama_batch, BatchFree> batch, int32_t capacity, int32_t threads,
                       ComputeTeams::LoadReading readLoad)
        : m_model(std::move(model))
        , m_vocab(llama_model_get_vocab(m_model.get()))
        , m_context(std::move(context))
        , m_batch(std::move(batch))
        , m_capacity(capacity)
        , m_vocabularySize(llama_vocab_n_tokens(m_vocab))
        , m_team(threads, ComputeTeams::availableProcessors(), std::move(readLoad))
        , m_promptThreads(threads)
        , m_stepThreads(threads)
    {
    }

    int32_t vocabularySize() const override { return m_vocabularySize; }
    Token newlineToken() const override { return llama_vocab_nl(m_vocab); }
    Token endOfTurnToken() const override { return llama_vocab_eot(m_vocab); }
    Token separatorToken() const override { return llama_vocab_sep(m_vocab); }
    Token paddingToken() const override { return llama_vocab_pad(m_vocab); }
    Token endToken() const override { return llama_vocab_eos(m_vocab); }
    TokenType tokenType(Token token) const override
    {
        if (!inVocabulary(token))
            return TokenType::normal;
        const llama_token_attr attributes = llama_vocab_get_attr(m_vocab, token);
        // Attributes are bit flags, so a token carrying both is reported as control.
        if (attributes & LLAMA_TOKEN_ATTR_CONTROL)
            return TokenType::control;
        if (attributes & LLAMA_TOKEN_ATTR_USER_DEFINED)
            return TokenType::userDefined;
        return TokenType::normal;
    }
    bool isEndOfGeneration(Token token) const override
    {
        return inVocabulary(token) && llama_vocab_is_eog(m_vocab, token);
    }

    int32_t tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial, bool parseSpecial) override
    {
        // The size has to fit llama.cpp's int32_t. The minimum value has no positive counterpart,
        // so it cannot be mistaken for the negated token count that llama_tokenize returns when
        // the room is too small, such as -12 for 12 tokens with room for 8.
        if (utf8.size() > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::min();
        return llama_tokenize(m_vocab, utf8.constData(), static_cast<int32_t>(utf8.size()), out, capacity, addSpecial,
                              parseSpecial);
    }

    // Returns the bytes written, without a terminating zero, or the negated size needed: a 5-byte
    // piece with room for 3 gives -5. The 0 passed on keeps leading spaces.
    int32_t tokenToPiece(Token token, char* out, int32_t capacity, bool special) override
    {
        if (!inVocabulary(token))
            return 0;
        return llama_token_to_piece(m_vocab, token, out, capacity, 0, special);
    }

    std::optional<QString> chatTemplate() const override
    {
        const char* text = llama_model_chat_template(m_model.get(), nullptr);
        if (!text)
            return std::nullopt;
        return QString::fromUtf8(text);
    }

    int32_t contextSize() const override { return m_capacity; }
    // The prompt team comes first, then the single-token team. Both are read from the context, so
    // a change by followTheFreeProcessors shows.
    ComputeThreads computeThreads() const override
    {
        return {int(llama_n_threads_batch(m_context.get())), int(llama_n_threads(m_context.get()))};
    }
    int32_t batchTokenCount() const override { return m_batch->n_tokens; }
    void clearBatch() override { m_batch->n_tokens = 0; }

    bool addToBatch(Token token, int32_t position, bool wantsLogits) override
    {
        const int32_t i = m_batch->n_tokens;
        // The batch arrays hold m_capacity entries: with a capacity of 4, index 3 is the last one
        // taken, and a fifth token is refused with the batch unchanged.
        if (i < 0 || i >= m_capacity)
            return false;
        m_batch->token[i] = token;
        m_batch->pos[i] = position;
        // Each token belongs to the one sequence, 0.
        m_batch->n_seq_id[i] = 1;
        m_batch->seq_id[i][0] = 0;
        m_batch->logits[i] = wantsLogits ? 1 : 0;
        m_batch->n_tokens = i + 1;
        return true;
    }

    int32_t decodeBatch() override
    {
        if (m_batch->n_tokens <= 0)
            return -1;
        // A lone token, even a one-token prompt, runs on the single-token team, so that team is
        // resized just before the decode.
        if (m_batch->n_tokens == 1)
            followTheFreeProcessors();
        return llama_decode(m_context.get(), *m_batch);
    }

    // Writes into the context's own logits, so call it after the decode and before sample() with
    // the same index; the next decode replaces the row and the ban is gone. An id outside the
    // vocabulary is skipped because it would write past the row.
    bool banTokens(int32_t batchIndex, std::span<const Token> tokens) override
    {
        float* logits = llama_get_logits_ith(m_context.get(), batchIndex);
        if (!logits)
            return false;
        for (Token token : tokens) {
            if (inVocabulary(token))
                logits[token] = -INFINITY;
        }
        return true;
    }

    bool hasLogits(int32_t batchIndex) override { return llama_get_logits_ith(m_context.get(), batchIndex) != nullptr; }

    // The span points into the context's memory: writes to it change what is sampled next, and a
    // later decode overwrites it.
    std::span<float> lastLogits() override
    {
        float* row = llama_get_logits_ith(m_context.get(), -1);
        if (!row)
            return {};
        return {row, static_cast<size_t>(m_vocabularySize)};
    }

    void buildSampler(const SamplingSettings& settings) override
    {
        // The old chain goes first, so if the new one cannot be made, hasSampler() turns false.
        m_sampler.reset();
        std::unique_ptr<llama_sampler, SamplerFree> chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
        if (!chain)
            return;
        // Candidates pass through the samplers in the order added: the penalty comes before the
        // cuts, and dist must be last because it draws the token. With topP 0.9, chances of 0.5,
        // 0.3, 0.15 and 0.05 keep the first three, which reach 0.95. The chain owns what is added
        // to it.
        llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(m_vocabularySize, settings.repetitionLookback,
                                                                          settings.repeatPenalty, 0.0f, 0.0f));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(settings.topK));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(settings.topP, 1));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(settings.temp));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(settings.seed));
        m_sampler = std::move(chain);
    }

    bool hasSampler() const override { return m_sampler != nullptr; }
    // Needs a chain, so check hasSampler() first. llama_sampler_sample also records the token in
    // the chain; acceptToken is for tokens chosen without it, and calling both would count a token
    // twice in the repetition penalty.
    Token sample(int32_t batchIndex) override { return llama_sampler_sample(m_sampler.get(), m_context.get(), batchIndex); }
    void acceptToken(Token token) override
    {
        if (m_sampler)
            llama_sampler_accept(m_sampler.get(), token);
    }
    void resetSampler() override
    {
        if (m_sampler)
            llama_sampler_reset(m_sampler.get());
    }

    void warmUp(const std::atomic<bool>& stop) override
    {
        // One piece of a prompt: llama.cpp computes a longer batch in pieces of this size, so this
        // touches every page the first prompt would. Any token will do.
        const int32_t count = std::min(int32_t(llama_n_ubatch(m_context.get())), m_capacity - 1);
        // With pieces of 512, a capacity of 2048 gives 512 and a capacity of 256 gives 255; a
        // capacity of 1 leaves nothing to compute.
        if (count < 1 || stop)
            return;
        clearBatch();
        for (int32_t i = 0; i < count; ++i)
            addToBatch(0, i, i + 1 == count);
        llama_set_abort_callback(m_context.get(), stopWhenSet, const_cast<std::atomic<bool>*>(&stop));
        decodeBatch(); // stopped or not, nothing of it is kept
        // The callback must go before returning: it points at the caller's flag, which once set
        // would abort later decodes too.
        llama_set_abort_callback(m_context.get(), nullptr, nullptr);
        // The positions from 0 up are now occupied, and a prompt starting at 0 needs them free.
        clearMemory();
        clearBatch();
    }

    // Each -1 is a wildcard: any sequence, from the first position to the last.
    void removeAllSequences() override { llama_memory_seq_rm(llama_get_memory(m_context.get()), -1, -1, -1); }
    // False forgets which cells are in use but leaves their data unwiped, which is quicker.
    void clearMemory() override { llama_memory_clear(llama_get_memory(m_context.get()), false); }

    void setEmbeddingsEnabled(bool enabled) override { llama_set_embeddings(m_context.get(), enabled); }
    int32_t embeddingWidth() const override { return llama_model_n_embd(m_model.get()); }

    std::optional<std::vector<float>> lastEmbeddings() override
    {
        const int32_t width = embeddingWidth();
        const float* values = llama_get_embeddings_ith(m_context.get(), -1);
        if (!values || width <= 0)
            return std::nullopt;
        // Copied, because the values belong to the context and the next decode may overwrite them.
        return std::vector<float>(values, values + width);
    }

private:
    // Guards lookups that index by token id. It also turns away -1, llama.cpp's id for a missing
    // token.
    bool inVocabulary(Token token) const { return token >= 0 && token < m_vocabularySize; }

    // Released in reverse order: batch, context, sampler chain, model.
    std::unique_ptr<llama_model, ModelFree> m_model;
    // Belongs to m_model and is never freed on its own.
    const llama_vocab* m_vocab;
    std::unique_ptr<llama_sampler, SamplerFree> m_sampler;
    std::unique_ptr<llama_context, ContextFree> m_context;
    std::unique_ptr<llama_batch, BatchFree> m_batch;
    int32_t m_capacity;
    int32_t m_vocabularySize;
    // Two teams, each sized for its work. llama.cpp computes a batch of several tokens (a prompt)
    // on the batch team and a single token on the other. A prompt's steps are long matrix
    // products whose pieces the team's threads share out as they come free, so a member the
    // scheduler puts aside delays little: its team stays at the threads the engine was made with,
    // under any load. A single token's steps are short, and each of their hundreds of barriers
    // waits for the slowest member: that team shrinks while other programs keep the processors
    // busy and grows back, up to the same number.
    ComputeTeams::ChatTeamFollower m_team;
    const int m_promptThreads;
    // The count last given to the context, kept so that an unchanged answer from m_team costs no
    // call.
    int m_stepThreads;

    void followTheFreeProcessors()
    {
        const int threads = m_team.threads();
        if (threads == m_stepThreads)
            return;
        m_stepThreads = threads;
        // This call sets both teams, so the prompt count is passed again unchanged: shrinking from
        // 8 to 6 gives 6 and 8.
        llama_set_n_threads(m_context.get(), threads, m_promptThreads);
    }
};

} // namespace

// Takes the model over in every case: when null is returned, the model is freed with the handle,
// and another attempt has to load it again.
std::unique_ptr<EngineBackend> makeLlamaEngineBackend(LlamaModelHandle model, int32_t contextSize, int32_t threadCount,
                                                      ComputeTeams::LoadReading readLoad)
{
    ensureBackendStarted();
    if (!model || !model->handle || contextSize < 1 || !llama_model_get_vocab(model->handle.get()))
        return nullptr;

    llama_context_params params = llama_context_default_params();
    params.n_ctx = static_cast<uint32_t>(contextSize);
    // As large as the context, so a prompt that fills it can still go into one llama_decode call.
    params.n_batch = static_cast<uint32_t>(contextSize);
    const int32_t threads = threadCount > 0 ? threadCount : usableProcessorCount();
    params.n_threads = threads;
    params.n_threads_batch = threads;
    // Off: with it on, every prompt token becomes an output, which reserves and computes the
    // vocabulary-wide logits for each of them. The embeddings switch it on around their own decode.
    params.embeddings = false;

    std::unique_ptr<llama_context, ContextFree> context(llama_init_from_model(model->handle.get(), params));
    if (!context)
        return nullptr;
    // The 0 asks for an array of token ids instead of embeddings, and the 1 gives each token room
    // for one sequence id, which addToBatch fills.
    std::unique_ptr<llama_batch, BatchFree> batch(new llama_batch(llama_batch_init(contextSize, 0, 1)));
    return std::make_unique<LlamaEngineBackend>(std::move(model->handle), std::move(context), std::move(batch),
                                                contextSize, threads, std::move(readLoad));
}

} // namespace pellora
