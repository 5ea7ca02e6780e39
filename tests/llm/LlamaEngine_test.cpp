// The engine over the real llama.cpp adapter, on a tiny random-weight model.
#include "base/ComputeTeams.h"
#include "llm/Embeddings.h"
#include "llm/LLM.h"
#include "llm/LLMCore.h"
#include "llm/LLMError.h"
#include "llm/LlamaEngineBackend.h"
#include "support/Deadline.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace pellora {
namespace {

// The tests share one model file, written once for the suite, while each test that needs an engine
// loads its own from that file. A test hands its work to the engine as a callable through submit
// and waits for the returned future, so expectations placed inside such a callable run where the
// engine runs it.
class LlamaEngineTest : public testing::Test {
protected:
    // Runs once before the first test. The folder lives on the heap so that its removal can be
    // tied to the end of the suite instead of to static destruction at process exit.
    static void SetUpTestSuite()
    {
        installQuietGgmlLogging();
        s_folder = new test::TemporaryFolder;
        s_modelPath = s_folder->filePath("tiny.gguf");
        ASSERT_TRUE(test::writeTinyLlamaModel(s_modelPath));
    }
    // Clearing the pointer leaves no dangling address behind if the suite is run again in the same
    // process; the next set-up then assigns a new folder.
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    // The context length becomes the smaller of the model's training length and maxTokenCount, so
    // asking for 512 yields less if the model was made for less. The seed is fixed, which makes
    // two engines built with the same arguments draw the same tokens from the same prompt.
    static std::shared_ptr<LLMCore> makeEngine(int32_t maxTokenCount = 128, uint32_t seed = 1)
    {
        SamplingSettings settings;
        settings.seed = seed;
        const QByteArray path = QFile::encodeName(s_modelPath);
        // The loader captures copies of the path and the limit, so it stays valid no matter when
        // create calls it relative to the return of this function.
        return LLMCore::create(
            [path, maxTokenCount] {
                // A load that yields null is turned into a thrown failure here, before the handle
                // is dereferenced for the training length and moved into the backend.
                LlamaModelHandle model = loadLlamaModel(path);
                if (!model)
                    throw LLMFailure(LLMError::modelLoadFailed);
                const int32_t size = std::min(trainingContextLength(*model), maxTokenCount);
                // Two threads: the test machine is shared, and oversubscribed threads spin.
                return makeLlamaEngineBackend(std::move(model), size, 2);
            },
            settings);
    }

    static test::TemporaryFolder* s_folder;
    static QString s_modelPath;
};

// "a a a …" with as many words as make the wanted token count, start token included.
QString promptOfTokens(LLMCore& core, int tokens)
{
    QString text = QStringLiteral("a");
    // The whole text is encoded anew after each added word, because the token count of joined text
    // need not be the sum of its parts. With the start token and one token per word, 10 tokens
    // come out as nine words.
    while (int(core.encode(text, true, true).size()) < tokens)
        text += QStringLiteral(" a");
    // The loop ends at or above the wanted count. This check catches the case where one more word
    // added two tokens and stepped over it, which would spoil the exact limits the callers test.
    EXPECT_EQ(int(core.encode(text, true, true).size()), tokens);
    return text;
}

test::TemporaryFolder* LlamaEngineTest::s_folder = nullptr;
QString LlamaEngineTest::s_modelPath;

TEST_F(LlamaEngineTest, loadsAndParsesControlTokensOnlyWhenAsked)
{
    auto core = makeEngine();
    test::await(core->submit([](LLMCore& c) {
        // The third argument decides whether control-token text is recognised: with it the marker
        // is one token, without it the same characters are split like ordinary text into several.
        EXPECT_EQ(c.encode("<end_of_turn>", false, true).size(), 1u);
        EXPECT_GT(c.encode("<end_of_turn>", false, false).size(), 1u);
        const Token turnEnd = c.encode("<end_of_turn>", false, true).front();
        // The second argument of decode has the matching role on the way back: true spells the
        // control token out, false gives an empty string, so it does not show up in an answer.
        EXPECT_EQ(c.decode(turnEnd, true), "<end_of_turn>");
        EXPECT_EQ(c.decode(turnEnd, false), "");
        EXPECT_EQ(c.maxTokenCount(), 128);
        EXPECT_TRUE(c.getChatTemplateHint().has_value());
        // The start token is added only when asked.
        EXPECT_EQ(c.encode("hello", true, true).size(), c.encode("hello", false, true).size() + 1);
    }));
}

TEST_F(LlamaEngineTest, missingFileIsRefused)
{
    installQuietGgmlLogging();
    // Both steps report failure by returning null instead of throwing. The second one also accepts
    // a null model, so a failed load can be passed straight on.
    EXPECT_EQ(loadLlamaModel(QFile::encodeName(s_folder->filePath("absent.gguf"))), nullptr);
    EXPECT_EQ(makeLlamaEngineBackend(nullptr, 16), nullptr);
}

TEST_F(LlamaEngineTest, aRunStreamsPiecesAndEnds)
{
    auto core = makeEngine(48);
    GenerationStreams streams = core->generateStreams("<start_of_turn>user\nTell me a story<end_of_turn>\n"
                                                      "<start_of_turn>model\n",
                                                      ThinkingMode::none);
    const auto [pieces, text] = test::within([&streams] {
        int count = 0;
        QString joined;
        // An empty optional from next marks the end of the stream. If the run never closed its
        // stream, this loop would not finish, so it runs under a deadline.
        while (auto piece = streams.output.next()) {
            ++count;
            joined += *piece;
        }
        return std::make_pair(count, joined);
    }, "the story's end");
    EXPECT_GT(pieces, 0);
    EXPECT_FALSE(text.isEmpty());
    // With thinking switched off the second stream still has to be closed, without having carried
    // a piece; a reader waiting on it would otherwise hang.
    EXPECT_TRUE(test::within([&streams] { return streams.thinking.next(); }) == std::nullopt);
    // The count may reach 48 exactly, since a full context is one of the ways a run ends.
    EXPECT_LE(core->currentTokenCount(), 48);
}

TEST_F(LlamaEngineTest, stopRequestEndsTheRunWithinOneToken)
{
    auto core = makeEngine(512);
    GenerationStreams streams = core->generateStreams("Once upon a time", ThinkingMode::none);
    // Waiting for a first piece proves that the run is under way. A stop requested earlier would
    // test a run that had not begun.
    ASSERT_TRUE(test::within([&streams] { return streams.output.next(); }).has_value());
    core->requestStop();
    // Read from the test's thread while the engine may still be inside a step, so this number can
    // be one behind the final count.
    const int32_t countAtStop = core->currentTokenCount();
    test::within([&streams] { return streams.output.readAll(); }, "the stopped answer's end");
    EXPECT_TRUE(test::within([&streams] { return streams.thinking.readAll(); }).isEmpty());
    // At most the step that was under way when the stop came adds its token.
    const int32_t countAfter = test::await(core->submit([](LLMCore& c) { return c.currentTokenCount(); }));
    EXPECT_LE(countAfter, countAtStop + 1);
    // The stop request is still in force after the run has ended, not consumed by it.
    EXPECT_FALSE(core->shouldContinuePredicting());
}

TEST_F(LlamaEngineTest, afterResetAPromptMustLeaveOneFreePosition)
{
    auto core = makeEngine(64);
    test::await(core->submit([](LLMCore& c) {
        // Gives the reset something to clear; on a fresh engine the positions below would be right
        // even if the reset did nothing.
        EXPECT_TRUE(c.prefillPrompt("some earlier conversation"));
        c.resetSession();
        auto promptOf = [&](int tokens) { return promptOfTokens(c, tokens); };
        // A prompt of 64 tokens would fill the context of 64 and leave no position for the answer,
        // so it is refused. The refusal must not leave tokens behind: the count is still 0, and
        // the prompt of 63 then fits with one position free.
        EXPECT_FALSE(c.prefillPrompt(promptOf(64)));
        EXPECT_EQ(c.currentTokenCount(), 0);
        EXPECT_TRUE(c.prefillPrompt(promptOf(63)));
        EXPECT_EQ(c.currentTokenCount(), 63);
    }));
}

TEST_F(LlamaEngineTest, prefillKeepsLogitsForTheLastTokenOnly)
{
    auto core = makeEngine();
    test::await(core->submit([](LLMCore& c) {
        const QString prompt = promptOfTokens(c, 10);
        ASSERT_TRUE(c.prefillPrompt(prompt));
        // The ten prompt tokens occupy batch entries 0 to 9. The next token is sampled from entry
        // 9, so that is the entry that has to carry logits.
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_FALSE(c.backend().hasLogits(i)) << "entry " << i;
        EXPECT_TRUE(c.backend().hasLogits(9));
    }));
}

TEST_F(LlamaEngineTest, aPromptKeepsItsWholeTeamWhileASingleTokenFollowsTheFreeProcessors)
{
    // The team is asked to have three threads. With 1000 other runnable threads a single step
    // falls back to 1; on an idle machine it gets the smaller of 3 and the processor count, for
    // example 2 on a machine with two processors.
    constexpr int threads = 3;
    const struct {
        const char* machine;
        double othersRunnable;
        int stepThreads;
    } cases[] = {
        {"busy far beyond its processors", 1000.0, 1},
        {"idle", 0.0, std::min(threads, ComputeTeams::availableProcessors())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const double others = c.othersRunnable;
        // The last argument stands in for the measured load, which makes the expected step size
        // independent of what else the test machine is doing.
        std::unique_ptr<EngineBackend> backend = makeLlamaEngineBackend(
            loadLlamaModel(QFile::encodeName(s_modelPath)), 64, threads, [others] { return others; });
        ASSERT_NE(backend, nullptr);
        Token tokens[8];
        // The start token plus five words make six tokens, which fit the buffer of eight.
        ASSERT_EQ(backend->tokenize("a a a a a", tokens, 8, true, false), 6);

        // A single token first, so the load has been read before the prompt.
        backend->clearBatch();
        ASSERT_TRUE(backend->addToBatch(tokens[0], 0, true));
        ASSERT_EQ(backend->decodeBatch(), 0);
        EXPECT_EQ(backend->computeThreads().step, c.stepThreads);

        backend->clearBatch();
        // The remaining five tokens continue at positions 1 to 5, right after the token decoded
        // above, and the last one asks for logits.
        for (int32_t i = 1; i < 6; ++i)
            ASSERT_TRUE(backend->addToBatch(tokens[i], i, i == 5));
        ASSERT_EQ(backend->decodeBatch(), 0);
        // The step figure is unchanged by the larger batch: reading a prompt uses all three
        // threads but does not alter what the next single token will get.
        EXPECT_EQ(backend->computeThreads(), (EngineBackend::ComputeThreads{threads, c.stepThreads}))
            << "the prompt is read on the whole team";
    }
}

// The warm-up leaves nothing behind: the same answer follows it as follows a reset of the
// conversation, whether it ran through or was stopped at once.
TEST_F(LlamaEngineTest, aWarmUpLeavesTheContextAsItFoundIt)
{
    // The fingerprint of an engine's state: a fixed prompt followed by four sampled tokens.
    // Anything left over in the context or the sampler could shift one of the four.
    const auto firstTokens = [](LLMCore& c) {
        EXPECT_TRUE(c.prefillPrompt("a a a"));
        std::vector<Token> tokens;
        for (int i = 0; i < 4; ++i)
            tokens.push_back(c.sampleNextToken({}));
        return tokens;
    };
    auto reference = makeEngine();
    const std::vector<Token> expected = test::await(reference->submit([&](LLMCore& c) {
        c.resetSession();
        return firstTokens(c);
    }));
    for (const bool stopAtOnce : {false, true}) {
        SCOPED_TRACE(stopAtOnce ? "stopped at once" : "run through");
        auto core = makeEngine();
        const std::vector<Token> tokens = test::await(core->submit([&](LLMCore& c) {
            // The flag is set before the warm-up begins in the first case, so that case covers
            // leaving early, while the second lets the warm-up run to its end.
            const std::atomic<bool> stop{stopAtOnce};
            c.backend().warmUp(stop);
            EXPECT_EQ(c.backend().batchTokenCount(), 0);
            return firstTokens(c);
        }));
        EXPECT_EQ(tokens, expected);
    }
}

TEST_F(LlamaEngineTest, bannedTokensAreNeverSampled)
{
    auto core = makeEngine();
    test::await(core->submit([](LLMCore& c) {
        ASSERT_TRUE(c.prefillPrompt("Hello"));
        const Token allowed = c.encode(" a", false, false).front();
        std::vector<Token> banned;
        // Bans the whole vocabulary, ids 0 up to the total count, except for one token. The result
        // is then fixed whatever the random weights prefer, and a single ignored ban could show.
        for (Token t = 0; t < c.totalTokenCount(); ++t) {
            if (t != allowed)
                banned.push_back(t);
        }
        EXPECT_EQ(c.sampleNextToken(banned), allowed);
    }));
}

TEST_F(LlamaEngineTest, embeddingsHaveTheModelWidthAndLeaveAnEmptyContext)
{
    auto core = makeEngine();
    test::await(core->submit([](LLMCore& c) {
        // Fills the context first, so the later checks show that computing an embedding clears an
        // earlier prompt and does not build on it.
        ASSERT_TRUE(c.prefillPrompt("an earlier prompt"));
        const std::vector<float> first = c.computeEmbeddings("The cat sat on the mat");
        EXPECT_EQ(first.size(), 64u); // the tiny model's embedding width
        EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float v) { return std::isfinite(v); }));
        // Exact equality of floats is intended: the same text in a cleared context has to give the
        // same numbers, so nothing of the first computation may remain.
        EXPECT_EQ(c.computeEmbeddings("The cat sat on the mat"), first);
        const std::vector<float> other = c.computeEmbeddings("Something else entirely");
        EXPECT_NE(other, first);
        const Embeddings a(first);
        const Embeddings b(other);
        EXPECT_EQ(a.dimension, 64);
        // Rounding may put the similarity of a vector with itself slightly below 1, hence the
        // tolerance, but the next check does not allow it to go above 1.
        EXPECT_NEAR(a.compare(a), 1.0, 1e-5);
        EXPECT_LE(a.compare(a), 1.0);
        EXPECT_GE(a.compare(b), 0.0);
        EXPECT_LT(a.compare(b), a.compare(a));
        // The exact match stands second in the list, so an implementation that returned the first
        // candidate would fail.
        EXPECT_EQ(a.findMostSimilar({b, a}), a);
        // The next prompt starts in an empty memory, at position 0.
        EXPECT_EQ(c.currentTokenCount(), 0);
        EXPECT_TRUE(c.prefillPrompt("a new prompt"));
        // Generation logits are back to the last token only.
        EXPECT_FALSE(c.backend().hasLogits(0));
        // Text that is empty is refused with an exception, not answered with a vector of zeros.
        EXPECT_THROW(c.computeEmbeddings(""), LLMFailure);
    }));
}

TEST_F(LlamaEngineTest, embeddingsRefuseTextsLongerThanTheBatch)
{
    auto core = makeEngine(32);
    test::await(core->submit([](LLMCore& c) {
        // One token more than the 32 the engine was made with, the smallest text that no longer
        // fits.
        const QString text = promptOfTokens(c, 33);
        try {
            c.computeEmbeddings(text);
            ADD_FAILURE() << "expected inputTooLong";
        } catch (const LLMFailure& failure) {
            EXPECT_EQ(failure.error(), LLMError::inputTooLong);
        }
        // The engine still works afterwards.
        EXPECT_EQ(c.computeEmbeddings("short").size(), 64u);
    }));
}

TEST_F(LlamaEngineTest, conversationObjectLoadsAModelFileWithItsTemplate)
{
    LLM::Options options;
    options.maxTokenCount = 64;
    options.sampling.seed = 3;
    EXPECT_EQ(LLM::load(QUrl::fromLocalFile(s_folder->filePath("absent.gguf")), Template::gemma(), options), nullptr);

    std::unique_ptr<LLM> llm = LLM::load(QUrl::fromLocalFile(s_modelPath), Template::gemma(), options);
    ASSERT_NE(llm, nullptr);
    EXPECT_EQ(llm->promptTemplate(), Template::gemma());
    EXPECT_EQ(llm->core()->maxTokenCount(), 64);
    test::await(llm->core()->submit([](LLMCore& c) {
        // The stop sequence reached the engine, the thinking markers did not.
        EXPECT_EQ(c.stopSequenceTokens(), c.encode("<end_of_turn>", false, true));
        EXPECT_FALSE(c.thinkingStartMarker());
        EXPECT_FALSE(c.thinkingEndTokens());
    }));

    // Stop after the first piece: the point is the whole road from prompt to published answer.
    LLM* raw = llm.get();
    // Gets an empty optional as well as text, so a piece is checked for before stopping. The
    // callback holds a plain pointer because the conversation owns the callback.
    llm->setUpdate([raw](const std::optional<QString>& piece) {
        if (piece)
            raw->stop();
    });
    const LLM::Reply reply = test::await(llm->respond("Hello", ThinkingMode::none), "the reply");
    // An answer cut short by stop still counts as completed, and both the question and the
    // shortened answer enter the history, which gives the two entries below.
    EXPECT_EQ(reply.status, LLM::ReplyStatus::completed);
    EXPECT_FALSE(reply.text.isEmpty());
    EXPECT_EQ(llm->history().size(), 2u);
    EXPECT_EQ(test::await(llm->encode("<end_of_turn>", false)).size(), 1u);
    EXPECT_EQ(test::await(llm->getEmbeddings("Hello")).dimension, 64);
}

} // namespace
} // namespace pellora
