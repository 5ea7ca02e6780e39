/*
 * Writes a complete whisper.cpp model file in one forward pass: header, mel filters, vocabulary,
 * then the tensor records. The token texts come from a GPT-2 GGUF vocabulary and are turned from
 * their byte-level spelling back into raw bytes. Every write goes to one QSaveFile, and errors
 * gather in the LegacyWriter's flag until the end, so a failed run leaves the target path as it
 * was. One random generator feeds the filters and then the tensors, so changing the order of the
 * writes changes the weights a seed gives.
 */
#include "support/RandomWeights.h"
#include "support/TinyModels.h"

#include <QFile>
#include <QSaveFile>

#include <gguf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pellora::test {

namespace {

constexpr uint32_t kLegacyMagic = 0x67676d6c; // "ggml"
constexpr int32_t kEnglishVocabSize = 51864;  // below 51865: an English-only model
constexpr int32_t kAudioContext = 1500;
constexpr int32_t kTextContext = 448;
constexpr int32_t kMelBands = 80;
constexpr int32_t kFftBins = 201;
constexpr int32_t kTypeF32 = 0;
constexpr int32_t kTypeF16 = 1;
// Goes into the header as the type of the weight matrices; the `half` argument of each tensor
// below has to agree with it.
constexpr int32_t kFileTypeMostlyF16 = 1;

// GPT-2 spells every byte as a printable code point; the legacy format wants the raw bytes
// back (token 220 "Ġ" is the plain space whisper.cpp looks up).
std::array<int, 0x200> byteLevelDecoding()
{
    // 256 bytes need code points up to 323: the 68 unprintable ones are numbered from 256 upwards
    // in byte order. The space, byte 32, is the 33rd of them and so becomes 256 + 32 = 288, which
    // is "Ġ".
    std::array<int, 0x200> byteOf{};
    // -1 marks code points that stand for no byte; 0 would not do, as it is a real byte.
    byteOf.fill(-1);
    int next = 256;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        byteOf[size_t(printable ? b : next++)] = b;
    }
    return byteOf;
}

// Clears `bytes` first, so the caller can reuse one string. On a code point outside the table it
// returns false and leaves only the part decoded so far.
bool decodeByteLevel(const char* token, const std::array<int, 0x200>& byteOf, std::string& bytes)
{
    bytes.clear();
    for (const char32_t c : QString::fromUtf8(token).toUcs4()) {
        if (c >= byteOf.size() || byteOf[c] < 0)
            return false;
        bytes.push_back(char(byteOf[c]));
    }
    return true;
}

// Writes values in the machine's byte order without padding. The QSaveFile is borrowed and must
// outlive the writer.
class LegacyWriter {
public:
    explicit LegacyWriter(QSaveFile& file) : m_file(file) {}

    void i32(int32_t v) { raw(&v, sizeof v); }
    void u32(uint32_t v) { raw(&v, sizeof v); }
    void raw(const void* data, size_t size)
    {
        // Once a write falls short or fail() is called, the flag stays false and later calls write
        // nothing, so callers can go on unchecked and ask ok() once.
        m_ok = m_ok && m_file.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    }
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }

private:
    QSaveFile& m_file;
    bool m_ok = true;
};

} // namespace

bool writeTinyWhisperModel(const QString& path, const TinyWhisperOptions& options)
{
    // Attention splits the state evenly between the heads, hence the divisibility rule: 64 with 2
    // heads gives 32 each.
    if (options.state <= 0 || options.heads <= 0 || options.state % options.heads != 0 || options.encoderLayers <= 0
        || options.decoderLayers <= 0)
        return false;

    gguf_init_params params{};
    // Only the key-value metadata is wanted here, no tensor data.
    params.no_alloc = true;
    const QByteArray vocabPath = QFile::encodeName(QStringLiteral(PELLORA_LLAMA_VOCAB_DIR "/ggml-vocab-gpt-2.gguf"));
    const std::unique_ptr<gguf_context, decltype(&gguf_free)> vocab(gguf_init_from_file(vocabPath.constData(), params),
                                                                     &gguf_free);
    if (!vocab)
        return false;
    const int64_t tokensKey = gguf_find_key(vocab.get(), "tokenizer.ggml.tokens");
    if (tokensKey < 0)
        return false;
    // The text tokens without "<|endoftext|>": whisper.cpp numbers its special tokens from 50256.
    const int32_t textTokens = int32_t(std::min<size_t>(gguf_get_arr_n(vocab.get(), tokensKey), 50256));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    LegacyWriter out(file);
    const int32_t state = options.state;

    out.u32(kLegacyMagic);
    // The reader takes these by position, so the order is fixed. Encoder and decoder share one
    // width and head count.
    for (const int32_t v : {kEnglishVocabSize, kAudioContext, state, int32_t(options.heads), int32_t(options.encoderLayers),
                            kTextContext, state, int32_t(options.heads), int32_t(options.decoderLayers), kMelBands,
                            kFileTypeMostlyF16})
        out.i32(v);

    RandomWeights random(options.seed);
    out.i32(kMelBands);
    out.i32(kFftBins);
    for (int i = 0; i < kMelBands * kFftBins; ++i) {
        const float weight = random.next(0.005f) + 0.005f; // mel filters are non-negative
        out.raw(&weight, sizeof weight);
    }

    const auto byteOf = byteLevelDecoding();
    // Fewer than the vocabulary size in the header; whisper.cpp fills in the remaining ids itself
    // when it loads the model.
    out.i32(textTokens);
    std::string bytes;
    for (int32_t i = 0; i < textTokens; ++i) {
        if (!decodeByteLevel(gguf_get_arr_str(vocab.get(), tokensKey, i), byteOf, bytes))
            out.fail();
        out.u32(uint32_t(bytes.size()));
        out.raw(bytes.data(), bytes.size());
    }

    // Tensor records: dims in ggml order (fastest first), then name and data, no padding.
    const auto tensor = [&](const std::string& name, bool half, std::vector<int32_t> dims, WeightFill fill) {
        out.i32(int32_t(dims.size()));
        out.i32(int32_t(name.size()));
        out.i32(half ? kTypeF16 : kTypeF32);
        int64_t count = 1;
        for (const int32_t d : dims) {
            out.i32(d);
            // Counted in 64 bits; the token embedding alone has 64 × 51,864 = 3,319,296 elements
            // at the default width.
            count *= d;
        }
        out.raw(name.data(), name.size());
        // Scaled by the first dimension, so that sums over a row stay near order one: a width of
        // 64 gives 0.125.
        const float amplitude = 1.0f / std::sqrt(float(dims.front()));
        // writeWeights goes to the file directly and not through the writer, so the flag is tested
        // here and its result passed back.
        if (out.ok() && !writeWeights(file, count, half, fill, random, amplitude))
            out.fail();
    };
    const auto norm = [&](const std::string& prefix) {
        // Ones and zeros make the scale and shift after normalisation do nothing.
        tensor(prefix + ".weight", false, {state}, WeightFill::Ones);
        tensor(prefix + ".bias", false, {state}, WeightFill::Zeros);
    };
    const auto attention = [&](const std::string& prefix) {
        tensor(prefix + ".query.weight", true, {state, state}, WeightFill::Random);
        tensor(prefix + ".query.bias", false, {state}, WeightFill::Random);
        // Whisper's key projection has no bias, so none is written for it.
        tensor(prefix + ".key.weight", true, {state, state}, WeightFill::Random);
        tensor(prefix + ".value.weight", true, {state, state}, WeightFill::Random);
        tensor(prefix + ".value.bias", false, {state}, WeightFill::Random);
        tensor(prefix + ".out.weight", true, {state, state}, WeightFill::Random);
        tensor(prefix + ".out.bias", false, {state}, WeightFill::Random);
    };
    const auto block = [&](const std::string& prefix, bool cross) {
        norm(prefix + ".mlp_ln");
        tensor(prefix + ".mlp.0.weight", true, {state, 4 * state}, WeightFill::Random);
        tensor(prefix + ".mlp.0.bias", false, {4 * state}, WeightFill::Random);
        tensor(prefix + ".mlp.2.weight", true, {4 * state, state}, WeightFill::Random);
        tensor(prefix + ".mlp.2.bias", false, {state}, WeightFill::Random);
        norm(prefix + ".attn_ln");
        attention(prefix + ".attn");
        // Only decoder blocks attend to the encoder's output.
        if (cross) {
            norm(prefix + ".cross_attn_ln");
            attention(prefix + ".cross_attn");
        }
    };

    tensor("encoder.positional_embedding", false, {state, kAudioContext}, WeightFill::Random);
    tensor("encoder.conv1.weight", true, {3, kMelBands, state}, WeightFill::Random);
    // Two-dimensional, with a leading 1, so that the bias broadcasts over the audio frames.
    tensor("encoder.conv1.bias", false, {1, state}, WeightFill::Random);
    tensor("encoder.conv2.weight", true, {3, state, state}, WeightFill::Random);
    tensor("encoder.conv2.bias", false, {1, state}, WeightFill::Random);
    norm("encoder.ln_post");
    for (int i = 0; i < options.encoderLayers; ++i)
        block("encoder.blocks." + std::to_string(i), false);
    tensor("decoder.positional_embedding", false, {state, kTextContext}, WeightFill::Random);
    // Has a row for every id in the header's vocabulary size, special tokens included, not just
    // for the text tokens written above.
    tensor("decoder.token_embedding.weight", true, {state, kEnglishVocabSize}, WeightFill::Random);
    norm("decoder.ln");
    for (int i = 0; i < options.decoderLayers; ++i)
        block("decoder.blocks." + std::to_string(i), true);

    // commit() is not reached after a failed write; the QSaveFile then discards its temporary
    // file.
    return out.ok() && file.commit();
}

} // namespace pellora::test
