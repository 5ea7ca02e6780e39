/*
 * Builds a gemma3n model file of the chat model's full size, filled with random numbers and ones,
 * and returns its path from the model cache. The work runs in two stages: an f16 GGUF is streamed
 * to disk with a tokenizer taken from llama.cpp's vocabulary file, then llama.cpp quantises it to
 * Q4_K_M and the result is renamed into place. Within the first stage the order matters:
 * tokenizer, hyper-parameters, tensor shapes, header, and then the tensor data in the order the
 * shapes were added.
 */
#include "support/GgufHandles.h"
#include "support/ModelCache.h"
#include "support/RandomWeights.h"
#include "support/TinyModels.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pellora::test {

namespace {

// The chat model's shape: the gemma3n architecture at its 4B-effective size. llama.cpp fixes the
// per-layer input width (256), the four AltUp streams, the rank-64 LAuReL blocks and the KV
// sharing from layer 20 on; the file gives the rest.
constexpr int64_t kEmbd = 2048;
constexpr int64_t kBlocks = 35;
constexpr int64_t kFeedForward = 16384;
// Query heads span 8 * 256 = 2048 values and key/value heads 2 * 256 = 512, so four query heads
// share each key/value head.
constexpr int64_t kHeads = 8;
constexpr int64_t kHeadsKv = 2;
constexpr int64_t kHeadDim = 256;
constexpr int64_t kPerLayerInput = 256;
constexpr int64_t kAltup = 4;
constexpr int64_t kLaurelRank = 64;
// Goes into the metadata only: no tensor's shape depends on it, so changing it leaves the weights
// the same size.
constexpr uint32_t kContext = 32768;
constexpr uint32_t kSlidingWindow = 512;

// The Gemma turn format, as the chat model's file carries it.
constexpr const char* kChatTemplate =
    "{{ bos_token }}{% for message in messages %}{% if message['role'] == 'assistant' %}{% set role = 'model' %}"
    "{% else %}{% set role = message['role'] %}{% endif %}"
    "{{ '<start_of_turn>' + role + '\n' + message['content'] | trim + '<end_of_turn>\n' }}{% endfor %}"
    "{% if add_generation_prompt %}{{'<start_of_turn>model\n'}}{% endif %}";

// Gemma's 262,144-token vocabulary as the llama.cpp tree holds it (in its later form, whose
// turn tokens 105 and 106 carry other names): the turn tokens get the chat model's names back.
bool addGemmaTokenizer(gguf_context* out)
{
    // No ggml context is asked for in the params, so only the metadata is read, not tensor data.
    gguf_init_params params{};
    params.no_alloc = true;
    const GgufPtr vocab(gguf_init_from_file(PELLORA_LLAMA_VOCAB_DIR "/ggml-vocab-gemma-4.gguf", params));
    if (!vocab)
        return false;
    const int64_t tokensKey = gguf_find_key(vocab.get(), "tokenizer.ggml.tokens");
    // Entries 105 and 106 are overwritten below, so the list needs at least 107 tokens. A missing
    // key comes back as a negative id.
    if (tokensKey < 0 || gguf_get_arr_n(vocab.get(), tokensKey) <= 106)
        return false;
    // Copies every key, and the loop below then drops whatever is not the tokenizer's. Keys set on
    // the output before this call would be lost too, so the caller has to add its own afterwards.
    gguf_set_kv(out, vocab.get());
    // Only the tokenizer comes along, not the other model's hyper-parameters.
    for (int64_t i = gguf_get_n_kv(out) - 1; i >= 0; --i) {
        // The name is copied because removing the key frees the string it points to. The loop runs
        // from the end so that a removal does not shift keys still to be visited.
        const std::string key = gguf_get_key(out, i);
        if (key.rfind("tokenizer.", 0) != 0)
            gguf_remove_key(out, key.c_str());
    }
    const size_t count = gguf_get_arr_n(vocab.get(), tokensKey);
    // These pointers borrow the strings held by the vocabulary context, not the output's copy,
    // since setting the token list below replaces that copy. The new list stores its own strings.
    std::vector<const char*> tokens(count);
    for (size_t i = 0; i < count; ++i)
        tokens[i] = gguf_get_arr_str(vocab.get(), tokensKey, i);
    tokens[105] = "<start_of_turn>";
    tokens[106] = "<end_of_turn>";
    gguf_set_arr_str(out, "tokenizer.ggml.tokens", tokens.data(), tokens.size());
    // Has to match the index given to "<end_of_turn>" above, or generation would not recognise the
    // end of a turn by this token.
    gguf_set_val_u32(out, "tokenizer.ggml.eot_token_id", 106);
    gguf_set_val_str(out, "tokenizer.chat_template", kChatTemplate);
    return true;
}

// A tensor's shape together with how to fill it once its data is written. The tensor belongs to
// the ggml context that made it and is valid only while that context lives.
struct PlannedTensor {
    ggml_tensor* tensor;
    WeightFill fill;
};

// The unquantised model (f16 matrices, f32 vectors): the input of llama.cpp's quantiser.
bool writeHalfPrecisionModel(const QString& path)
{
    const GgufPtr out(gguf_init_empty());
    // Comes first because it strips every key that is not the tokenizer's.
    if (!addGemmaTokenizer(out.get()))
        return false;
    // Read from the copied token list, so both embedding tables get exactly one row per token.
    const int64_t vocabSize = gguf_get_arr_n(out.get(), gguf_find_key(out.get(), "tokenizer.ggml.tokens"));
    gguf_context* o = out.get();
    gguf_set_val_str(o, "general.architecture", "gemma3n");
    gguf_set_val_str(o, "general.name", "pellora-chat-size-gemma3n");
    gguf_set_val_u32(o, "general.file_type", 1); // mostly f16
    gguf_set_val_u32(o, "gemma3n.context_length", kContext);
    gguf_set_val_u32(o, "gemma3n.embedding_length", uint32_t(kEmbd));
    gguf_set_val_u32(o, "gemma3n.block_count", uint32_t(kBlocks));
    gguf_set_val_u32(o, "gemma3n.feed_forward_length", uint32_t(kFeedForward));
    gguf_set_val_u32(o, "gemma3n.attention.head_count", uint32_t(kHeads));
    gguf_set_val_u32(o, "gemma3n.attention.head_count_kv", uint32_t(kHeadsKv));
    gguf_set_val_u32(o, "gemma3n.attention.key_length", uint32_t(kHeadDim));
    gguf_set_val_u32(o, "gemma3n.attention.value_length", uint32_t(kHeadDim));
    gguf_set_val_f32(o, "gemma3n.rope.freq_base", 1000000.0f);
    gguf_set_val_f32(o, "gemma3n.rope.freq_base_swa", 10000.0f);
    gguf_set_val_u32(o, "gemma3n.attention.sliding_window", kSlidingWindow);
    gguf_set_val_u32(o, "gemma3n.attention.sliding_window_pattern", 5);
    gguf_set_val_f32(o, "gemma3n.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_f32(o, "gemma3n.final_logit_softcapping", 30.0f);

    // An upper bound, not the exact count: 8 + 35 * 26 = 918 slots for the 7 shared tensors and 24
    // per block, 847 in all. Tensors added beyond the bound would run the context out of memory.
    const size_t tensorCount = 8 + size_t(kBlocks) * 26;
    ggml_init_params ggmlParams{};
    ggmlParams.mem_size = (tensorCount + 1) * ggml_tensor_overhead();
    ggmlParams.no_alloc = true; // shapes only: the data is streamed to the file below
    const GgmlPtr shapes(ggml_init(ggmlParams));
    if (!shapes)
        return false;
    std::vector<PlannedTensor> plan;
    const auto add = [&](const std::string& name, std::array<int64_t, 3> ne, WeightFill fill = WeightFill::Random) {
        // Trailing zeros mark unused dimensions: {2048, 0, 0} is a vector, {2048, 8960, 0} a
        // matrix and {2048, 2048, 3} a stack of three matrices.
        const int dims = ne[2] > 0 ? 3 : ne[1] > 0 ? 2 : 1;
        // Vectors and the tiny AltUp matrices stay f32, as in the published conversions.
        const ggml_type type = dims == 1 || ne[0] < 32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
        ggml_tensor* t = ggml_new_tensor(shapes.get(), type, dims, ne.data());
        // The name is set before the tensor is added to the GGUF, which records it under that
        // name.
        ggml_set_name(t, name.c_str());
        gguf_add_tensor(out.get(), t);
        plan.push_back({t, fill});
    };
    // 256 * 35 = 8960: each token's row holds one 256-wide input for every block, side by side.
    const int64_t perLayerWidth = kPerLayerInput * kBlocks;
    add("token_embd.weight", {kEmbd, vocabSize, 0});
    add("altup_proj.weight", {kEmbd, kEmbd, kAltup - 1});
    add("altup_unembd_proj.weight", {kEmbd, kEmbd, kAltup - 1});
    add("per_layer_token_embd.weight", {perLayerWidth, vocabSize, 0});
    add("per_layer_model_proj.weight", {kEmbd, perLayerWidth, 0});
    add("per_layer_proj_norm.weight", {kPerLayerInput, 0, 0}, WeightFill::Ones);
    add("output_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
    for (int64_t b = 0; b < kBlocks; ++b) {
        const std::string blk = "blk." + std::to_string(b) + '.';
        add(blk + "attn_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        add(blk + "attn_q.weight", {kEmbd, kHeadDim * kHeads, 0});
        add(blk + "attn_k.weight", {kEmbd, kHeadDim * kHeadsKv, 0});
        add(blk + "attn_v.weight", {kEmbd, kHeadDim * kHeadsKv, 0});
        add(blk + "attn_output.weight", {kHeadDim * kHeads, kEmbd, 0});
        add(blk + "attn_q_norm.weight", {kHeadDim, 0, 0}, WeightFill::Ones);
        add(blk + "attn_k_norm.weight", {kHeadDim, 0, 0}, WeightFill::Ones);
        add(blk + "post_attention_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        add(blk + "ffn_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        add(blk + "ffn_gate.weight", {kEmbd, kFeedForward, 0});
        add(blk + "ffn_up.weight", {kEmbd, kFeedForward, 0});
        add(blk + "ffn_down.weight", {kFeedForward, kEmbd, 0});
        add(blk + "post_ffw_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        add(blk + "inp_gate.weight", {kEmbd, kPerLayerInput, 0});
        add(blk + "proj.weight", {kPerLayerInput, kEmbd, 0});
        add(blk + "post_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        add(blk + "altup_correct_coef.weight", {kAltup, kAltup, 0});
        add(blk + "altup_correct_scale.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        // For each of the 4 streams a 4 by 4 mix, so 4 by 16. The row length of 4 is below 32,
        // which keeps it f32.
        add(blk + "altup_predict_coef.weight", {kAltup, kAltup * kAltup, 0});
        add(blk + "altup_router.weight", {kEmbd, kAltup, 0});
        add(blk + "altup_router_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
        add(blk + "laurel_l.weight", {kEmbd, kLaurelRank, 0});
        add(blk + "laurel_r.weight", {kLaurelRank, kEmbd, 0});
        add(blk + "laurel_post_norm.weight", {kEmbd, 0, 0}, WeightFill::Ones);
    }

    // Taken only now, when all keys and tensors are in, because the header lists every tensor with
    // its offset in the data.
    std::vector<char> meta(gguf_get_meta_size(out.get()));
    gguf_get_meta_data(out.get(), meta.data());
    // Nothing appears under the path until commit, so any early return below leaves no
    // half-written model there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(meta.data(), qint64(meta.size())) != qint64(meta.size()))
        return false;
    const size_t alignment = gguf_get_alignment(out.get());
    const std::vector<char> zeros(alignment, 0);
    RandomWeights random(4242);
    // The data follows in plan order, the order in which the tensors were added, since the offsets
    // in the header were given out that way.
    for (const PlannedTensor& planned : plan) {
        const ggml_tensor* t = planned.tensor;
        // Scaled by fan-in so activations stay in range through the blocks.
        const float amplitude = 1.0f / std::sqrt(float(t->ne[0]));
        // The amplitude falls with the row length: 0.5 for a row of 4 values, about 0.022 for one
        // of 2048.
        if (!writeWeights(file, ggml_nelements(t), t->type == GGML_TYPE_F16, planned.fill, random, amplitude))
            return false;
        const size_t bytes = ggml_nbytes(t);
        // Zeros fill up to the next multiple of the alignment, where the next tensor's offset
        // points. At an alignment of 32, 100 bytes would get 28 more.
        const size_t padding = GGML_PAD(bytes, alignment) - bytes;
        if (padding > 0 && file.write(zeros.data(), qint64(padding)) != qint64(padding))
            return false;
    }
    return file.commit();
}

// Both working files sit beside the final path, so the last step is a rename in the same directory
// and the path holds either no new file or a complete one.
bool writeChatSizeModel(const QString& path)
{
    // The unquantised file (about 14 GB) exists only while the quantiser reads it.
    const QString halfPrecision = path + QStringLiteral(".f16");
    const QString quantised = path + QStringLiteral(".q4km");
    // Runs on every way out, success included. The rename in the return statement happens before
    // this destructor, so by then the quantised name is gone and only the f16 file is left to
    // delete.
    struct Cleanup {
        QStringList paths;
        ~Cleanup()
        {
            for (const QString& p : paths)
                QFile::remove(p);
        }
    } cleanup{{halfPrecision, quantised}};
    if (!writeHalfPrecisionModel(halfPrecision))
        return false;
    silenceModelLogging();
    llama_model_quantize_params params = llama_model_quantize_default_params();
    params.ftype = LLAMA_FTYPE_MOSTLY_Q4_K_M;
    // Half of the cores, but at least one: 16 gives 8, and 1 would give 0 without the lower bound.
    params.nthread = std::max(1, QThread::idealThreadCount() / 2);
    // The per-layer embeddings alone are 4.7 GB in f16: quantised in slabs, not whole.
    params.max_buf_size = size_t(512) << 20;
    if (llama_model_quantize(QFile::encodeName(halfPrecision).constData(), QFile::encodeName(quantised).constData(),
                             &params)
        != 0)
        return false;
    // Does not overwrite: if a file already stands at the path, the rename fails and so does the
    // build.
    return QFile::rename(quantised, path);
}

} // namespace

QString chatSizeModelPath()
{
    // The builder gets the path to write to and reports failure by returning false.
    return cachedModelPath(QStringLiteral("gemma3n-e4b-shape-q4_k_m-v1.gguf"), writeChatSizeModel);
}

} // namespace pellora::test
