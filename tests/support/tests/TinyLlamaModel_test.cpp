/*
 * Checks that the files written by writeTinyLlamaModel work with the real llama.cpp library. Each
 * test writes a model into its own temporary folder. The success cases then load it and inspect
 * the vocabulary, the chat template or the sampled tokens, while the failure case checks that a
 * refused write leaves nothing on disk. Backend setup runs once, ahead of the first load. Models
 * and contexts sit in owning handles local to a test or helper, so they are released before the
 * fixture and its folder go away.
 */
#include "support/LlamaHandles.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <llama.h>

#include <memory>
#include <string>
#include <vector>

namespace pellora::test {
namespace {

class TinyLlamaModelTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        silenceModelLogging();
        llama_backend_init();
    }

    // Returns an empty handle when llama.cpp rejects the file, so callers assert on it before
    // using the model.
    LlamaModelPtr load(const QString& path)
    {
        llama_model_params params = llama_model_default_params();
        return LlamaModelPtr(llama_model_load_from_file(QFile::encodeName(path).constData(), params));
    }

    static std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text, bool parseSpecial)
    {
        // A token covers at least one byte of ordinary text, so the byte count bounds the tokens
        // and the 8 spare slots leave room for the added BOS. If the buffer were too small,
        // llama_tokenize would return a negative count, which the resize below turns into an empty
        // result.
        std::vector<llama_token> tokens(text.size() + 8);
        const int n = llama_tokenize(vocab, text.data(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()),
                                     /*add_special=*/true, parseSpecial);
        tokens.resize(size_t(std::max(n, 0)));
        return tokens;
    }

    // Reads the prompt, then samples `count` tokens with a seeded distribution sampler.
    static std::vector<llama_token> generate(llama_model* model, std::vector<llama_token> prompt, int count, uint32_t seed)
    {
        // A new context per call means no cached tokens carry over from an earlier run. Prompt and
        // produced tokens share the 256 positions, and the whole prompt must also fit in one batch
        // of 256.
        llama_context_params params = llama_context_default_params();
        params.n_ctx = 256;
        params.n_batch = 256;
        params.n_threads = 2;
        params.n_threads_batch = 2;
        const LlamaContextPtr ctx(llama_init_from_model(model, params));
        if (!ctx)
            return {};
        const LlamaSamplerPtr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
        // Order matters: top-k first narrows the candidates to 40, then the seeded sampler picks
        // one of them. The chain takes ownership of both samplers and frees them with itself.
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(40));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(seed));

        std::vector<llama_token> produced;
        // The batch only points at the tokens, so prompt is taken by value to give a mutable
        // buffer that outlives the decode.
        if (llama_decode(ctx.get(), llama_batch_get_one(prompt.data(), int32_t(prompt.size()))) != 0)
            return {};
        for (int i = 0; i < count; ++i) {
            // Index -1 reads the logits of the last decoded token, which is the end of the prompt
            // on the first pass and the previous sample afterwards.
            llama_token next = llama_sampler_sample(chain.get(), ctx.get(), -1);
            produced.push_back(next);
            if (llama_decode(ctx.get(), llama_batch_get_one(&next, 1)) != 0)
                return {};
        }
        return produced;
    }

    TemporaryFolder folder;
};

TEST_F(TinyLlamaModelTest, LoadsTokenizesAndSamplesReproducibly)
{
    const QString path = folder.filePath(QStringLiteral("tiny.gguf"));
    ASSERT_TRUE(writeTinyLlamaModel(path));
    const LlamaModelPtr model = load(path);
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    // 32000 base tokens plus the two turn markers, which take ids 32000 and 32001.
    EXPECT_EQ(llama_vocab_n_tokens(vocab), 32002);

    const std::vector<llama_token> prompt = tokenize(vocab, "<start_of_turn>user\nHello there<end_of_turn>\n", true);
    ASSERT_GE(prompt.size(), 4u);
    EXPECT_EQ(prompt[0], llama_vocab_bos(vocab));
    EXPECT_EQ(prompt[1], 32000) << "the turn marker is one control token";
    EXPECT_TRUE(llama_vocab_is_control(vocab, 32000));
    EXPECT_TRUE(llama_vocab_is_eog(vocab, 32001)) << "end of turn stops generation";
    EXPECT_NE(std::find(prompt.begin(), prompt.end(), 32001), prompt.end());

    // Without special parsing the same text is plain characters, never the control token.
    const std::vector<llama_token> literal = tokenize(vocab, "<start_of_turn>", false);
    EXPECT_GT(literal.size(), 2u);
    EXPECT_EQ(std::find(literal.begin(), literal.end(), 32000), literal.end());

    const std::vector<llama_token> first = generate(model.get(), prompt, 16, 1234);
    const std::vector<llama_token> second = generate(model.get(), prompt, 16, 1234);
    // The size check has to come first: generate returns an empty vector on failure, and two
    // failed runs would compare equal.
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first, second);
    for (const llama_token t : first) {
        EXPECT_GE(t, 0);
        EXPECT_LT(t, 32002);
    }
}

TEST_F(TinyLlamaModelTest, CarriesGemmaStyleChatTemplate)
{
    const QString path = folder.filePath(QStringLiteral("chat.gguf"));
    ASSERT_TRUE(writeTinyLlamaModel(path));
    const LlamaModelPtr model = load(path);
    ASSERT_TRUE(model);
    const char* stored = llama_model_chat_template(model.get(), nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored, tinyLlamaChatTemplate());

    const llama_chat_message messages[] = {{"user", "Hi"}, {"assistant", "Hello"}, {"user", "Bye"}};
    std::vector<char> buffer(1024);
    // The true argument appends an opened model turn for the reply, which is why the expected text
    // ends in an unclosed turn. The assistant role is rendered as "model". The result is read by
    // its returned length rather than as a terminated string.
    const int32_t n = llama_chat_apply_template(stored, messages, 3, true, buffer.data(), int32_t(buffer.size()));
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer.data(), size_t(n)),
              "<start_of_turn>user\nHi<end_of_turn>\n<start_of_turn>model\nHello<end_of_turn>\n"
              "<start_of_turn>user\nBye<end_of_turn>\n<start_of_turn>model\n");
}

TEST_F(TinyLlamaModelTest, PlainVariantHasNoTurnTokens)
{
    const QString path = folder.filePath(QStringLiteral("plain.gguf"));
    TinyLlamaOptions options;
    // Without the control tokens the vocabulary stops at 32000 entries and the file carries no
    // chat template, so the lookup below yields null.
    options.withChatControlTokens = false;
    ASSERT_TRUE(writeTinyLlamaModel(path, options));
    const LlamaModelPtr model = load(path);
    ASSERT_TRUE(model);
    EXPECT_EQ(llama_vocab_n_tokens(llama_model_get_vocab(model.get())), 32000);
    EXPECT_EQ(llama_model_chat_template(model.get(), nullptr), nullptr);
}

TEST_F(TinyLlamaModelTest, FailureLeavesNoFile)
{
    TinyLlamaOptions uneven;
    uneven.headCount = 3; // 64 is not divisible by 3
    const QString bad = folder.filePath(QStringLiteral("bad.gguf"));
    EXPECT_FALSE(writeTinyLlamaModel(bad, uneven));
    EXPECT_FALSE(QFileInfo::exists(bad));

    // The parent folder is never created here, so this covers a path that cannot be opened,
    // whereas the case above covers options that are refused.
    const QString unwritable = folder.filePath(QStringLiteral("missing-folder/model.gguf"));
    EXPECT_FALSE(writeTinyLlamaModel(unwritable));
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

} // namespace
} // namespace pellora::test
