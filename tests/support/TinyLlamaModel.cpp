/*
 * Builds a small llama model file with random weights and a real tokenizer. The tokenizer is
 * copied from a vocabulary file first, because its size sets the shape of the embedding tensors.
 * The tensors are then declared without data, the metadata is serialised, and the weights are
 * streamed behind it in the order of declaration. The plan list carries that order from
 * declaration to writing, and the file appears at its path only when everything has been written.
 */
#include "support/GgufHandles.h"
#include "support/ModelCache.h"
#include "support/RandomWeights.h"
#include "support/TinyModels.h"

#include <QFile>
#include <QSaveFile>

#include <ggml.h>
#include <gguf.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pellora::test {

namespace {

constexpr const char* kStartOfTurn = "<start_of_turn>";
constexpr const char* kEndOfTurn = "<end_of_turn>";
constexpr int32_t kControlTokenType = 3;     // llama_token_type CONTROL
constexpr int32_t kUserDefinedTokenType = 4; // llama_token_type USER_DEFINED

// The Gemma-style turn format: user and model turns wrapped in the two control tokens.
constexpr const char* kChatTemplate =
    "{{ bos_token }}{% if messages[0]['role'] == 'system' %}{{ raise_exception('System role not supported') }}"
    "{% endif %}{% for message in messages %}{% if (message['role'] == 'user') != (loop.index0 % 2 == 0) %}"
    "{{ raise_exception('Conversation roles must alternate user/assistant/user/assistant/...') }}{% endif %}"
    "{% if (message['role'] == 'assistant') %}{% set role = 'model' %}{% else %}{% set role = message['role'] %}"
    "{% endif %}{{ '<start_of_turn>' + role + '\n' + message['content'] | trim + '<end_of_turn>\n' }}{% endfor %}"
    "{% if add_generation_prompt %}{{'<start_of_turn>model\n'}}{% endif %}";

QString vocabularyPath(const char* fileName)
{
    return QStringLiteral(PELLORA_LLAMA_VOCAB_DIR) + QLatin1Char('/') + QLatin1String(fileName);
}

// Reads keys and tensor descriptions only: with no_alloc set and no ggml context asked for, no
// tensor data is loaded. The result is null when the file cannot be read.
GgufPtr readMetadata(const QString& path)
{
    gguf_init_params params{};
    params.no_alloc = true;
    params.ctx = nullptr;
    return GgufPtr(gguf_init_from_file(QFile::encodeName(path).constData(), params));
}

// Copies the tokenizer keys and, when asked, appends the two turn tokens to the vocabulary.
bool addTokenizer(gguf_context* out, const gguf_context* vocab, const TinyLlamaOptions& options, uint32_t& vocabSize)
{
    // A missing key gives a negative index. The element types are checked as well, because the
    // score and type arrays are later read through raw pointers cast to float and int32_t.
    const int64_t tokensKey = gguf_find_key(vocab, "tokenizer.ggml.tokens");
    const int64_t scoresKey = gguf_find_key(vocab, "tokenizer.ggml.scores");
    const int64_t typesKey = gguf_find_key(vocab, "tokenizer.ggml.token_type");
    if (tokensKey < 0 || scoresKey < 0 || typesKey < 0 || gguf_get_arr_type(vocab, scoresKey) != GGUF_TYPE_FLOAT32
        || gguf_get_arr_type(vocab, typesKey) != GGUF_TYPE_INT32)
        return false;

    // Copies every key of the vocabulary file, so the model's own keys must be set after this call
    // to replace any of the same name.
    gguf_set_kv(out, vocab);
    vocabSize = uint32_t(gguf_get_arr_n(vocab, tokensKey));
    if (!options.withChatControlTokens)
        return true;

    // Holds pointers to strings owned by the vocabulary context, which must stay alive until the
    // array has been stored in the output.
    std::vector<const char*> tokens;
    tokens.reserve(vocabSize + 2);
    for (uint32_t i = 0; i < vocabSize; ++i)
        tokens.push_back(gguf_get_arr_str(vocab, tokensKey, i));
    const auto* scoreData = static_cast<const float*>(gguf_get_arr_data(vocab, scoresKey));
    const auto* typeData = static_cast<const int32_t*>(gguf_get_arr_data(vocab, typesKey));
    std::vector<float> scores(scoreData, scoreData + vocabSize);
    std::vector<int32_t> types(typeData, typeData + vocabSize);
    // The three arrays are indexed by token id, so each new token needs one entry in every array.
    for (const char* control : {kStartOfTurn, kEndOfTurn}) {
        tokens.push_back(control);
        scores.push_back(0.0f);
        types.push_back(options.turnTokensUserDefined ? kUserDefinedTokenType : kControlTokenType);
    }
    gguf_set_arr_str(out, "tokenizer.ggml.tokens", tokens.data(), tokens.size());
    gguf_set_arr_data(out, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    gguf_set_arr_data(out, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    // The end token was appended second: with 32,000 original tokens the start token gets id
    // 32,000 and the end token 32,001.
    gguf_set_val_u32(out, "tokenizer.ggml.eot_token_id", vocabSize + 1);
    gguf_set_val_str(out, "tokenizer.chat_template", kChatTemplate);
    // Changed only after the id above is computed. The caller sizes the embedding and output
    // tensors with the new total, so they have a row for each added token.
    vocabSize += 2;
    return true;
}

// Pairs a declared tensor with the values it will get. The shapes context owns the tensor, so it
// must outlive the plan.
struct PlannedTensor {
    ggml_tensor* tensor;
    WeightFill fill;
};

} // namespace

// The same text that is stored in the model when the turn tokens are requested.
const char* tinyLlamaChatTemplate() { return kChatTemplate; }

bool writeTinyLlamaModel(const QString& path, const TinyLlamaOptions& options)
{
    // The zero checks come first because the remainders would otherwise divide by zero. The width
    // must split evenly among the heads, and the heads evenly among the key/value heads.
    if (options.embeddingLength <= 0 || options.headCount <= 0 || options.headCountKv <= 0
        || options.embeddingLength % options.headCount != 0 || options.headCount % options.headCountKv != 0
        || options.blockCount <= 0 || options.feedForwardLength <= 0 || options.contextLength <= 0)
        return false;

    const GgufPtr vocab = readMetadata(vocabularyPath("ggml-vocab-llama-spm.gguf"));
    if (!vocab)
        return false;
    const GgufPtr out(gguf_init_empty());
    uint32_t vocabSize = 0;
    if (!addTokenizer(out.get(), vocab.get(), options, vocabSize))
        return false;

    const int64_t embd = options.embeddingLength;
    const int64_t headDim = embd / options.headCount;
    // Key/value heads are shared between query heads, so these projections can be narrower: a
    // width of 1024 with 16 heads gives 64 per head, and 8 key/value heads give 512.
    const int64_t embdKv = headDim * options.headCountKv;
    const int64_t ff = options.feedForwardLength;

    gguf_set_val_str(out.get(), "general.architecture", "llama");
    gguf_set_val_str(out.get(), "general.name", "pellora-tiny-llama");
    gguf_set_val_u32(out.get(), "general.file_type", 1); // mostly f16
    gguf_set_val_u32(out.get(), "llama.vocab_size", vocabSize);
    gguf_set_val_u32(out.get(), "llama.context_length", uint32_t(options.contextLength));
    gguf_set_val_u32(out.get(), "llama.embedding_length", uint32_t(embd));
    gguf_set_val_u32(out.get(), "llama.block_count", uint32_t(options.blockCount));
    gguf_set_val_u32(out.get(), "llama.feed_forward_length", uint32_t(ff));
    gguf_set_val_u32(out.get(), "llama.attention.head_count", uint32_t(options.headCount));
    gguf_set_val_u32(out.get(), "llama.attention.head_count_kv", uint32_t(options.headCountKv));
    gguf_set_val_u32(out.get(), "llama.rope.dimension_count", uint32_t(headDim));
    gguf_set_val_f32(out.get(), "llama.attention.layer_norm_rms_epsilon", 1e-5f);

    // Three tensors outside the blocks and nine in each, so 16 blocks give 147. This must match
    // the add calls below, since the context's memory is sized from it.
    const size_t tensorCount = 3 + size_t(options.blockCount) * 9;
    ggml_init_params ggmlParams{};
    ggmlParams.mem_size = (tensorCount + 1) * ggml_tensor_overhead();
    ggmlParams.no_alloc = true; // shapes only: the data is streamed to the file below
    const GgmlPtr shapes(ggml_init(ggmlParams));
    if (!shapes)
        return false;

    std::vector<PlannedTensor> plan;
    // A second dimension of zero declares a one-dimensional tensor. Adding to the file description
    // and to the plan together keeps their indexes equal, which the writing loop relies on.
    const auto add = [&](const std::string& name, ggml_type type, int64_t ne0, int64_t ne1, WeightFill fill) {
        ggml_tensor* t = ne1 > 0 ? ggml_new_tensor_2d(shapes.get(), type, ne0, ne1)
                                 : ggml_new_tensor_1d(shapes.get(), type, ne0);
        ggml_set_name(t, name.c_str());
        gguf_add_tensor(out.get(), t);
        plan.push_back({t, fill});
    };
    add("token_embd.weight", GGML_TYPE_F16, embd, vocabSize, WeightFill::Random);
    add("output_norm.weight", GGML_TYPE_F32, embd, 0, WeightFill::Ones);
    add("output.weight", GGML_TYPE_F16, embd, vocabSize, WeightFill::Random);
    for (int b = 0; b < options.blockCount; ++b) {
        const std::string blk = "blk." + std::to_string(b) + '.';
        add(blk + "attn_norm.weight", GGML_TYPE_F32, embd, 0, WeightFill::Ones);
        add(blk + "attn_q.weight", GGML_TYPE_F16, embd, embd, WeightFill::Random);
        // The first dimension is the input width and the second the output width, so keys and
        // values map the embedding to the narrower size.
        add(blk + "attn_k.weight", GGML_TYPE_F16, embd, embdKv, WeightFill::Random);
        add(blk + "attn_v.weight", GGML_TYPE_F16, embd, embdKv, WeightFill::Random);
        add(blk + "attn_output.weight", GGML_TYPE_F16, embd, embd, WeightFill::Random);
        add(blk + "ffn_norm.weight", GGML_TYPE_F32, embd, 0, WeightFill::Ones);
        add(blk + "ffn_gate.weight", GGML_TYPE_F16, embd, ff, WeightFill::Random);
        add(blk + "ffn_up.weight", GGML_TYPE_F16, embd, ff, WeightFill::Random);
        add(blk + "ffn_down.weight", GGML_TYPE_F16, ff, embd, WeightFill::Random);
    }

    // Taken once all keys and tensors are in place, since later additions would be absent. The
    // size includes padding to the alignment, so tensor data can follow directly.
    std::vector<char> meta(gguf_get_meta_size(out.get()));
    gguf_get_meta_data(out.get(), meta.data());

    // QSaveFile writes beside the target and renames on commit: a reader never sees half a model.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(meta.data(), qint64(meta.size())) != qint64(meta.size()))
        return false;
    const size_t alignment = gguf_get_alignment(out.get());
    const std::vector<char> zeros(alignment, 0);
    // One generator serves all tensors in turn, so their order, as well as the seed, decides the
    // values.
    RandomWeights random(options.seed);
    size_t offset = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        // The metadata already records where each tensor starts, so stop if the streamed position
        // disagrees; a reader would otherwise load the wrong bytes.
        if (gguf_get_tensor_offset(out.get(), int64_t(i)) != offset)
            return false;
        const ggml_tensor* t = plan[i].tensor;
        // Scaled by fan-in so activations stay in range through the blocks.
        const float amplitude = 1.0f / std::sqrt(float(t->ne[0]));
        // With a first dimension of 1024 the random values lie within 1/32 of zero.
        if (!writeWeights(file, ggml_nelements(t), t->type == GGML_TYPE_F16, plan[i].fill, random, amplitude))
            return false;
        const size_t bytes = ggml_nbytes(t);
        // Each tensor is filled up to the next aligned offset: with an alignment of 32, 100 bytes
        // are followed by 28 zeros.
        const size_t padding = GGML_PAD(bytes, alignment) - bytes;
        if (padding > 0 && file.write(zeros.data(), qint64(padding)) != qint64(padding))
            return false;
        offset += bytes + padding;
    }
    // The earlier returns skip this, which discards the temporary file and leaves an existing
    // target untouched.
    return file.commit();
}

QString benchmarkLlamaModelPath()
{
    TinyLlamaOptions options;
    options.embeddingLength = 1024;
    options.blockCount = 16;
    options.headCount = 16;
    options.headCountKv = 8;
    options.feedForwardLength = 2816;
    options.contextLength = 2048;
    options.seed = 1234;
    // Gives llama-1024x16-ff2816-f16-v1.gguf. An existing file is reused by name, so changing
    // something the name omits, such as the seed or head counts, needs a new suffix.
    const QString fileName = QStringLiteral("llama-%1x%2-ff%3-f16-v1.gguf")
                                 .arg(options.embeddingLength)
                                 .arg(options.blockCount)
                                 .arg(options.feedForwardLength);

    // The writer's commit by rename meets the cache's condition that an existing file is complete.
    return cachedModelPath(fileName, [&options](const QString& path) { return writeTinyLlamaModel(path, options); });
}

} // namespace pellora::test
