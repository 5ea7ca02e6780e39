/*
 * Exercises embedding vectors at two levels. The first tests compare and rank plain vectors; the
 * later ones have an engine compute them from text over a scripted backend. That backend counts
 * memory clears and records decodes and switches of the embedding output, so the tests can check
 * what a call leaves behind as well as its result or error.
 */
#include "ScriptedBackend.h"

#include "llm/Embeddings.h"
#include "llm/LLMError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pellora {
namespace {

using test::ScriptedBackend;

TEST(Embeddings, compareIsAClampedCosine)
{
    const Embeddings a({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(a.dimension, 3);
    EXPECT_NEAR(a.compare(a), 1.0, 1e-6);
    EXPECT_LE(a.compare(a), 1.0);
    // The cosine here is -1, which the clamp raises to 0. A vector without length, one of another
    // dimension and one holding NaN score 0 too.
    EXPECT_EQ(a.compare(Embeddings({-1.0f, -2.0f, -3.0f})), 0.0);
    EXPECT_EQ(a.compare(Embeddings({0.0f, 0.0f, 0.0f})), 0.0);
    EXPECT_EQ(a.compare(Embeddings({1.0f, 2.0f})), 0.0);
    // The dot product is 1 and the lengths are 1 and sqrt(2), giving about 0.707.
    EXPECT_NEAR(Embeddings({1.0f, 0.0f}).compare(Embeddings({1.0f, 1.0f})), std::sqrt(0.5), 1e-6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(a.compare(Embeddings({nan, 1.0f, 1.0f})), 0.0);
}

TEST(Embeddings, findMostSimilarPrefersTheEarliestBest)
{
    const Embeddings probe({1.0f, 0.0f});
    // With no candidates the probe itself comes back.
    EXPECT_EQ(probe.findMostSimilar({}), probe);
    const Embeddings first({2.0f, 0.0f});
    const Embeddings second({5.0f, 0.0f});
    const Embeddings other({0.0f, 1.0f});
    const Embeddings wrongSize({1.0f, 0.0f, 0.0f});
    // Length does not count: 2/2 and 5/5 both score 1, so order decides between first and second.
    EXPECT_EQ(probe.findMostSimilar({other, first, second, wrongSize}), first);
    EXPECT_EQ(probe.findMostSimilar({wrongSize, other}), wrongSize); // all score 0: the first wins
}

TEST(Embeddings, equalityIsElementWise)
{
    EXPECT_EQ(Embeddings({1.0f, 2.0f}), Embeddings({1.0f, 2.0f}));
    EXPECT_NE(Embeddings({1.0f, 2.0f}), Embeddings({1.0f}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN never equals itself, so neither does a vector holding one.
    EXPECT_NE(Embeddings({nan}), Embeddings({nan}));
}

LLMError errorOf(LLMCore& core, const QString& text)
{
    try {
        core.computeEmbeddings(text);
    } catch (const LLMFailure& failure) {
        return failure.error();
    }
    // Reached only when nothing was thrown; the value returned after it merely completes the
    // function, as the test has already failed.
    ADD_FAILURE() << "no error";
    return LLMError::modelLoadFailed;
}

TEST(EngineEmbeddings, failuresLeaveTheOutputOffAndNameTheirCause)
{
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>(16));
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // An empty text touches nothing.
        EXPECT_EQ(errorOf(core, ""), LLMError::inputTooLong);
        EXPECT_TRUE(b.embeddingSwitches.empty());
        EXPECT_EQ(b.memoryClears, 0);
        EXPECT_EQ(b.tokenizeCalls, 0);
    });

    auto noStart = std::make_unique<ScriptedBackend>(16);
    // With no start token added, a text can come down to no tokens at all.
    noStart->extraStartTokens = 0;
    auto bare = test::makeScriptedEngine(std::move(noStart));
    bare.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // The NUL character alone encodes to the null token, which is dropped.
        EXPECT_EQ(errorOf(core, QString(QChar(u'\0'))), LLMError::tokenizationFailed);
        EXPECT_EQ(b.memoryClears, 1);
        // The output is switched off again although the call threw.
        EXPECT_EQ(b.embeddingSwitches, (std::vector<bool>{true, false}));
        // More tokens than the batch holds are refused, never written past it.
        EXPECT_EQ(errorOf(core, QString(17, 'a')), LLMError::inputTooLong);
        EXPECT_TRUE(b.decodes.empty());
        EXPECT_EQ(b.embeddingSwitches.back(), false);
    });

    auto failing = std::make_unique<ScriptedBackend>(16);
    // Decodes count from 0, so the very first one fails.
    failing->failDecodeNumber = 0;
    auto broken = test::makeScriptedEngine(std::move(failing));
    broken.onEngine([](LLMCore& core, ScriptedBackend& b) {
        EXPECT_EQ(errorOf(core, "abc"), LLMError::embeddingsFailed);
        EXPECT_EQ(b.memoryClears, 1);
        // The same error also covers a backend that has no embeddings to give.
        b.embeddingsAvailable = false;
        EXPECT_EQ(errorOf(core, "abc"), LLMError::embeddingsFailed);
        EXPECT_EQ(b.embeddingSwitches.back(), false);
    });
}

TEST(EngineEmbeddings, successDecodesTheTextFromPositionZeroAndEmptiesTheMemory)
{
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>(32));
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // Leaves tokens in the memory, which the embedding must clear before it can decode from
        // position 0.
        ASSERT_TRUE(core.prefillPrompt("earlier"));
        const std::vector<float> vector = core.computeEmbeddings("abc");
        // The first element is the code of the last character, 99 for c.
        EXPECT_EQ(vector, (std::vector<float>{float('c'), 1.0f, 2.0f, 4.0f}));
        const auto& batch = b.decodes.back();
        // Three letters and the start token; the last entry asks for output, the first does not.
        ASSERT_EQ(batch.size(), 4u);
        EXPECT_EQ(batch.front().position, 0);
        EXPECT_TRUE(batch.back().logits);
        EXPECT_FALSE(batch.front().logits);
        EXPECT_EQ(b.memoryClears, 2);
        EXPECT_EQ(b.embeddingSwitches, (std::vector<bool>{true, false}));
        // The next prompt goes into the emptied memory at position 0.
        EXPECT_EQ(core.currentTokenCount(), 0);
        ASSERT_TRUE(core.prefillPrompt("next"));
        EXPECT_EQ(b.decodes.back().front().position, 0);
    });
}

} // namespace
} // namespace pellora
