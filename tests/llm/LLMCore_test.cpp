/*
 * Runs scripted answers through the generation core and checks what reaches its two text streams.
 * A test lists the tokens the backend will hand out, wraps that backend in an engine, starts a run
 * with generateStreams and drains the output and thinking streams to their ends. What the backend
 * recorded (decodes, bans, accepted tokens, sampler builds) is then examined inside onEngine
 * callbacks. Hooks on the backend must be installed before it is moved into the engine, and
 * markers or stop sequences set before the run starts. Later tests cover prompt reading, token
 * conversion, the warm-up and engine teardown.
 */
#include "ScriptedBackend.h"

#include "llm/LLMError.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pellora {
namespace {

using test::ScriptedBackend;
using test::ScriptedEngine;

// Keeps the pieces as they were delivered, because some tests check where one piece ends and the
// next begins. The joined text serves the tests for which the split does not matter.
struct Collected {
    std::vector<QString> output;
    std::vector<QString> thinking;
    QString outputText() const { return join(output); }
    QString thinkingText() const { return join(thinking); }
    static QString join(const std::vector<QString>& pieces)
    {
        QString text;
        for (const QString& p : pieces)
            text += p;
        return text;
    }
};

// Reads until next() gives an empty optional, which marks the end of the stream. An empty result
// therefore means that the stream ended without delivering a piece.
std::vector<QString> piecesOf(TextStream& stream)
{
    return test::within([&stream] {
        std::vector<QString> pieces;
        while (auto piece = stream.next())
            pieces.push_back(*piece);
        return pieces;
    }, "the stream's end");
}

Collected collect(GenerationStreams streams)
{
    // The streams are read one after the other, so thinking pieces written while the output is
    // still being drained have to wait in their stream. This works only because the writer does
    // not need a reader to be present.
    Collected c;
    c.output = piecesOf(streams.output);
    c.thinking = piecesOf(streams.thinking);
    return c;
}

// A backend whose script is the given pieces, each added to the vocabulary as one token.
std::unique_ptr<ScriptedBackend> scripted(const std::vector<QByteArray>& pieces, int32_t contextSize = 64)
{
    auto backend = std::make_unique<ScriptedBackend>(contextSize);
    for (const QByteArray& piece : pieces) {
        // A piece the vocabulary already has keeps its id. That is how "</s>" becomes the real end
        // token and a repeated "#" stays one token, whereas "</think>" is added as a single new
        // token.
        Token token = backend->id(piece);
        if (token == EngineBackend::noToken)
            token = backend->addToken(piece);
        backend->script.push_back(token);
    }
    return backend;
}

void useThinkMarkers(ScriptedEngine& engine)
{
    // The markers are encoded with both flags off, so no start token slips in front and the text
    // is not read as control text. The core gets each marker twice, as tokens and as text, and the
    // calling test must do this before it starts its run.
    engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        core.setThinkingMarkers(core.encode("<think>", false, false), core.encode("</think>", false, false),
                                QStringLiteral("<think>"), QStringLiteral("</think>"));
    });
}

TEST(LLMCoreGeneration, thinkingSplitsAtTheEndMarkerAlsoWhenItArrivesInPieces)
{
    // In enabled mode the text counts as thinking from the first token, so no script here contains
    // a start marker.
    struct Case {
        std::vector<QByteArray> script;
        QString answer;
    };
    // The marker is found in the text, not by token. In the third case "pl" and "an</th" and
    // "ink>" join to "plan</think>": the marker starts inside the second token and ends with the
    // third, "plan" goes to thinking and nothing is left for the answer.
    const std::vector<Case> cases = {
        {{"plan", "</think>", "answer"}, "answer"},
        {{"plan", "</", "thi", "nk", ">", "answer"}, "answer"},
        {{"pl", "an</th", "ink>"}, ""},
    };
    for (const Case& c : cases) {
        auto engine = test::makeScriptedEngine(scripted(c.script));
        useThinkMarkers(engine);
        const Collected got = collect(engine.core->generateStreams("Q", ThinkingMode::enabled));
        EXPECT_EQ(got.thinkingText(), "plan");
        EXPECT_EQ(got.outputText(), c.answer);
    }
}

TEST(LLMCoreGeneration, suppressedModeSendsTheBlockBetweenMarkersToThinking)
{
    auto engine = test::makeScriptedEngine(scripted({"intro ", "<think>", "deep", "</think>", "reply"}));
    useThinkMarkers(engine);
    // Suppressed mode starts in the answer, unlike enabled mode: "intro " is output, the start
    // marker switches to thinking, the end marker switches back. Neither marker shows up in either
    // text.
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::suppressed));
    EXPECT_EQ(c.outputText(), "intro reply");
    EXPECT_EQ(c.thinkingText(), "deep");
}

TEST(LLMCoreGeneration, modeNoneKeepsMarkersAsTextAndHoldsBackTheLastCharacters)
{
    auto engine = test::makeScriptedEngine(scripted({"<think>", "x", "</think>", "the ", "final ", "answer"}));
    useThinkMarkers(engine);
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    EXPECT_EQ(c.outputText(), "<think>x</think>the final answer");
    EXPECT_TRUE(c.thinking.empty());
    // The hold-back is the longer marker, 8 characters: they arrive only when the run ends.
    ASSERT_FALSE(c.output.empty());
    // Of the whole text "<think>x</think>the final answer" the last 8 characters are "l answer",
    // so the final piece cuts through the word "final".
    EXPECT_EQ(c.output.back(), "l answer");
    // Writing the bound as i + 1 < size leaves out the last piece and does not wrap around for an
    // empty vector, which size() - 1 would do.
    for (size_t i = 0; i + 1 < c.output.size(); ++i)
        EXPECT_FALSE(c.output[i].contains("answer"));
}

TEST(LLMCoreGeneration, withoutMarkersEveryPieceIsDeliveredAtOnce)
{
    auto engine = test::makeScriptedEngine(scripted({"a", "bc", "d"}));
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::enabled));
    // Comparing the vectors, not the joined text, is what shows that nothing was held back: with
    // no marker to look out for, three tokens give three pieces with the same borders.
    EXPECT_EQ(c.output, (std::vector<QString>{"a", "bc", "d"}));
    EXPECT_TRUE(c.thinking.empty());
}

TEST(LLMCoreGeneration, endInsideAThinkingBlockClosesItAndTheAnswerFollows)
{
    // The first end token arrives while the thinking block is open, so it closes the block and
    // does not end the run. The second one would end the run before any answer text, but it is
    // banned at that sample and the backend passes on to "answer".
    auto backend = scripted({"plan", "</s>", "</s>", "answer"});
    auto engine = test::makeScriptedEngine(std::move(backend));
    useThinkMarkers(engine);
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::enabled));
    EXPECT_EQ(c.thinkingText(), "plan");
    EXPECT_EQ(c.outputText(), "answer");
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // The end marker's tokens and a newline went into the context and through the sampler.
        std::vector<Token> closing = core.encode("</think>", false, false);
        closing.push_back('\n');
        // The accepted list holds only tokens the core fed to the sampler by itself. The sampled
        // ones do not appear in it, so it equals the marker's tokens plus the newline exactly.
        EXPECT_EQ(b.accepted, closing);
        const auto decoded = b.decodedTokens();
        // The same tokens must also stand in the context next to each other and in order, or the
        // model would go on as if it were still thinking. A search is used because the prompt and
        // "plan" were decoded before them.
        EXPECT_TRUE(std::search(decoded.begin(), decoded.end(), closing.begin(), closing.end()) != decoded.end());
        // The first token after the closed block is sampled with the end token banned.
        EXPECT_EQ(b.bans[2], std::vector<Token>{ScriptedBackend::eos});
    });
}

TEST(LLMCoreGeneration, theFirstTokenOfARunCannotBeTheEndToken)
{
    auto engine = test::makeScriptedEngine(scripted({"</s>", "x", "</s>"}));
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    EXPECT_EQ(c.outputText(), "x");
    engine.onEngine([](LLMCore&, ScriptedBackend& b) {
        // Three scripted tokens are used up in two samples: the first sample skips the banned end
        // token and returns "x", the second returns the end token with no ban in place. The
        // assertion on the size guards the indexing below it and leaves only this lambda when it
        // fails.
        ASSERT_EQ(b.bans.size(), 2u);
        EXPECT_EQ(b.bans[0], std::vector<Token>{ScriptedBackend::eos});
        EXPECT_TRUE(b.bans[1].empty());
    });

    // Another end-of-generation token is not banned and ends the run at once.
    auto eot = test::makeScriptedEngine(scripted({"<end_of_turn>", "x"}));
    const Collected empty = collect(eot.core->generateStreams("Q", ThinkingMode::none));
    EXPECT_TRUE(empty.output.empty());
}

TEST(LLMCoreGeneration, multiTokenStopSequenceEndsOnItsLastToken)
{
    auto engine = test::makeScriptedEngine(scripted({"Hi", "#", "#", "#", "more"}));
    engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        // Control text is parsed here, but "###" is ordinary text and becomes three '#' tokens,
        // which is what makes this a sequence of several tokens.
        core.setStopSequenceTokens(core.encode("###", false, true));
    });
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    // The earlier tokens of the sequence are already text; the last one is neither decoded nor shown.
    EXPECT_EQ(c.outputText(), "Hi##");
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        EXPECT_FALSE(core.shouldContinuePredicting());
        const auto decoded = b.decodedTokens();
        // Two of the three '#' tokens were decoded. The third completed the sequence, and the run
        // ended before it went into the context.
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), Token('#')), 2);
        // The buffer does hold the token that completed the sequence: "Hi" and three times '#'
        // make 4. The prompt's tokens are not counted in it.
        EXPECT_EQ(core.tokenBuffer().size(), 4u);
    });
}

TEST(LLMCoreGeneration, aCharacterSplitAcrossTokensArrivesWhole)
{
    // "é" is C3 A9; the emoji is F0 9F 98 80; each byte is its own token.
    auto engine = test::makeScriptedEngine(
        scripted({"a", "\xC3", "\xA9", "\xF0", "\x9F", "\x98", "\x80", "b", QByteArray("\0", 1), "c"}));
    // The bytes of a character must be held until the last one is there: nothing can be shown
    // after C3, and "é" appears with A9. The NUL byte is given with an explicit length, since a
    // plain literal would end before it, and it leaves no trace in the text.
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    EXPECT_EQ(c.outputText(), QString::fromUtf8("a\u00e9\U0001F600bc"));
    // The joined text alone would not tell which piece was at fault, so each piece is checked for
    // the replacement character that Qt puts in place of bytes it cannot decode.
    for (const QString& piece : c.output)
        EXPECT_FALSE(piece.contains(QChar::ReplacementCharacter));
}

TEST(LLMCoreGeneration, strayBytesAreDroppedNotTurnedIntoText)
{
    // A9 is a continuation byte with no lead byte before it. E2 82 begins a three-byte character,
    // but "c" arrives in place of the third byte. Both must vanish without taking the letter that
    // follows with them.
    auto engine = test::makeScriptedEngine(scripted({"a", "\xA9", "b", "\xE2\x82", "c"}));
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    EXPECT_EQ(c.outputText(), "abc");
}

TEST(LLMCoreGeneration, stopRequestEndsTheRunAtTheNextStep)
{
    auto backend = scripted({"w"});
    backend->repeatLastForever = true;
    // The hook is needed before the core exists, because the backend is moved into the engine. It
    // therefore captures this variable by reference, and the variable is filled before
    // generateStreams causes the first sample.
    LLMCore* coreForHook = nullptr;
    backend->onSample = [&coreForHook](int number) {
        // Samples count from 0, so the request comes from inside the fifth one. The hook runs as
        // part of the sampling, which fixes the moment of the stop exactly and needs no timing
        // between threads.
        if (number == 4)
            coreForHook->requestStop();
    };
    auto engine = test::makeScriptedEngine(std::move(backend));
    coreForHook = engine.core.get();
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    // The fifth token was already sampled when the stop came; nothing after it.
    EXPECT_EQ(c.outputText(), "wwwww");
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        EXPECT_EQ(b.sampled.size(), 5u);
        EXPECT_FALSE(core.shouldContinuePredicting());
    });
}

TEST(LLMCoreGeneration, stopDeliversTheHeldBackText)
{
    auto backend = scripted({"abcdefghij"});
    backend->repeatLastForever = true;
    LLMCore* coreForHook = nullptr;
    backend->onSample = [&coreForHook](int number) {
        if (number == 1)
            coreForHook->requestStop();
    };
    auto engine = test::makeScriptedEngine(std::move(backend));
    coreForHook = engine.core.get();
    useThinkMarkers(engine);
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    // Two samples give 20 characters. With markers set, the last 8 are still held back when the
    // stop takes effect, so a stop that merely left the loop would deliver 12 of them.
    EXPECT_EQ(c.outputText(), "abcdefghijabcdefghij");
}

TEST(LLMCoreGeneration, aFullContextEndsTheRunWithItsText)
{
    auto backend = scripted({"z"}, 12);
    backend->repeatLastForever = true;
    auto engine = test::makeScriptedEngine(std::move(backend));
    // The prompt is the start token plus "Q": 2 positions; 10 more fill the context.
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    EXPECT_EQ(c.outputText(), QString(10, 'z'));
    // The count equals the context size: the tenth answer token still went in, and the run ended
    // because no position was left for another.
    EXPECT_EQ(engine.core->currentTokenCount(), 12);
}

TEST(LLMCoreGeneration, aDecodeFailureEndsTheRunAndClearsTheFlag)
{
    auto backend = scripted({"a", "b", "c", "d"});
    backend->failDecodeNumber = 3; // prefill, a, b, then c fails
    auto engine = test::makeScriptedEngine(std::move(backend));
    const Collected c = collect(engine.core->generateStreams("Q", ThinkingMode::none));
    // c was sampled, so its text was out before its decode failed; nothing comes after it.
    EXPECT_EQ(c.outputText(), "abc");
    // The flag has to be false after a failure too, or the core would still report a run that can
    // go on.
    EXPECT_FALSE(engine.core->shouldContinuePredicting());
}

TEST(LLMCoreGeneration, eachTokenIsDeliveredBeforeItIsDecoded)
{
    // Decode 0 reads the prompt; decode n puts the n-th answer token into the context.
    auto backend = scripted({"first", " second"});
    // The count is atomic because the reader raises it while the decode hook polls it. It and the
    // vector below are declared before the engine, so they outlive the hook that refers to them.
    std::atomic<int> delivered = 0;
    std::vector<int> deliveredAtDecode;
    backend->onDecode = [&](int number) {
        if (number == 0)
            return;
        // The decode is held until the reader has the token's piece. If the core decoded first and
        // delivered afterwards, the count could not rise while the hook waits here.
        test::holdWhile([&] { return delivered.load() < number; }, "the token's text before its decode");
        deliveredAtDecode.push_back(delivered.load());
    };
    auto engine = test::makeScriptedEngine(std::move(backend));
    GenerationStreams streams = engine.core->generateStreams("Q", ThinkingMode::none);
    const std::vector<QString> pieces = test::within([&streams, &delivered] {
        std::vector<QString> got;
        while (auto piece = streams.output.next()) {
            got.push_back(*piece);
            ++delivered;
        }
        return got;
    }, "the stream's end");
    EXPECT_EQ(pieces, (std::vector<QString>{"first", " second"}));
    // The vector has no lock of its own: the hook fills it during decodes, and it is read back
    // through the engine. The counts are exactly 1 and 2 because the second token cannot be
    // sampled before the first one's decode returns.
    engine.onEngine([&](LLMCore&, ScriptedBackend&) { EXPECT_EQ(deliveredAtDecode, (std::vector<int>{1, 2})); });
}

TEST(LLMCoreGeneration, refusedPromptsEndBothStreamsEmpty)
{
    auto engine = test::makeScriptedEngine(scripted({"a"}, 8));
    // Seven characters and the start token make 8 tokens, the whole context, so no position would
    // be left for an answer. The empty prompt is refused although it would fit.
    for (const QString& prompt : {QString(), QStringLiteral("1234567")}) {
        const Collected c = collect(engine.core->generateStreams(prompt, ThinkingMode::enabled));
        EXPECT_TRUE(c.output.empty());
        EXPECT_TRUE(c.thinking.empty());
        // A refused prompt leaves nothing in the context, so the second prompt of the loop meets
        // the same empty state as the first.
        EXPECT_EQ(engine.core->currentTokenCount(), 0);
    }
}

TEST(LLMCorePrefill, promptMustLeaveOneFreePosition)
{
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>(10));
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // With the start token, n characters make n + 1 tokens.
        EXPECT_FALSE(core.prefillPrompt(QString(9, 'a'))); // 10 tokens == size
        EXPECT_EQ(core.currentTokenCount(), 0);
        EXPECT_TRUE(core.prefillPrompt(QString(8, 'a'))); // 9 tokens
        EXPECT_EQ(core.currentTokenCount(), 9);
        EXPECT_TRUE(core.shouldContinuePredicting());
        // Only the last prompt token asks for logits.
        ASSERT_EQ(b.decodes.size(), 1u);
        // Asking for logits at the last position is enough, because the first answer token is
        // chosen from there.
        for (size_t i = 0; i < b.decodes[0].size(); ++i)
            EXPECT_EQ(b.decodes[0][i].logits, i + 1 == b.decodes[0].size());
        // A further prompt continues after what the context holds.
        EXPECT_FALSE(core.prefillPrompt(QStringLiteral("")));
    });
}

TEST(LLMCorePrefill, aTrailingNulTokenIsDroppedAndResetStartsAtZero)
{
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>(32));
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        EXPECT_EQ(core.nullToken(), 0);
        // The NUL character is encoded as the null token, which would give 4 tokens with the start
        // token. It is dropped before the decode, and position 3 for "c" shows that it took up no
        // place.
        EXPECT_TRUE(core.prefillPrompt(QStringLiteral("ab") + QChar(u'\0')));
        EXPECT_EQ(b.decodes.back().size(), 3u); // start token, a, b
        EXPECT_TRUE(core.prefillPrompt(QStringLiteral("c")));
        EXPECT_EQ(b.decodes.back().front().position, 3);
        core.resetSession();
        EXPECT_EQ(core.currentTokenCount(), 0);
        EXPECT_FALSE(core.shouldContinuePredicting());
        EXPECT_TRUE(core.tokenBuffer().empty());
        // The reset removes the sequence from the backend as well as clearing the core's own
        // counters. Without that, "d" at position 0 would meet old entries. Neither of the prompts
        // before it caused a removal.
        EXPECT_EQ(b.sequenceRemovals, 1);
        EXPECT_TRUE(core.prefillPrompt(QStringLiteral("d")));
        EXPECT_EQ(b.decodes.back().front().position, 0);
    });
}

TEST(LLMCoreTokens, encodeRetriesWhenTheTokenizerNeedsMoreRoom)
{
    auto backend = std::make_unique<ScriptedBackend>();
    backend->extraStartTokens = 3; // "a" gives 4 tokens, more than its 1 byte + 1
    auto engine = test::makeScriptedEngine(std::move(backend));
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // The count is taken as a difference, so tokenizer calls made earlier, such as during
        // set-up, do not matter.
        const int before = b.tokenizeCalls;
        EXPECT_EQ(core.encode("a", true, true),
                  (std::vector<Token>{ScriptedBackend::bos, ScriptedBackend::bos, ScriptedBackend::bos, 'a'}));
        // The first call has room for 2 tokens and finds that 4 are needed; the second has the
        // room and succeeds. A single call would mean that the shortage was never met.
        EXPECT_EQ(b.tokenizeCalls - before, 2);
    });
}

TEST(LLMCoreTokens, encodeParsesControlTextOnlyWhenAsked)
{
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>());
    engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        EXPECT_EQ(core.encode("<end_of_turn>", false, true), std::vector<Token>{ScriptedBackend::endOfTurn});
        // Unparsed, the same text is taken character by character, and "<end_of_turn>" has 13 of
        // them. The second argument is off in all three calls, so no start token is added to the
        // counts.
        EXPECT_EQ(core.encode("<end_of_turn>", false, false).size(), 13u);
        EXPECT_TRUE(core.encode("", false, false).empty());
    });
}

TEST(LLMCoreTokens, decodeRendersCachesAndCleansPieces)
{
    auto backend = std::make_unique<ScriptedBackend>();
    // At 33 bytes this piece does not fit a small first buffer, so the whole text must come back
    // and not a part of it.
    const Token longPiece = backend->addToken("a piece longer than sixteen bytes");
    const Token withNul = backend->addToken(QByteArray("x\0y", 3));
    const Token partial = backend->addToken("\xE2\x82");
    auto engine = test::makeScriptedEngine(std::move(backend));
    engine.onEngine([&](LLMCore& core, ScriptedBackend&) {
        EXPECT_EQ(core.decode(longPiece, false), "a piece longer than sixteen bytes");
        EXPECT_EQ(core.decode(withNul, false), "xy");
        EXPECT_EQ(core.decode(partial, false), "");
        // One token, two renderings, cached apart.
        EXPECT_EQ(core.decode(ScriptedBackend::endOfTurn, false), "");
        EXPECT_EQ(core.decode(ScriptedBackend::endOfTurn, true), "<end_of_turn>");
        // This third call matters most: it follows the rendering with control text shown, and a
        // cache keyed by the token alone would now return "<end_of_turn>".
        EXPECT_EQ(core.decode(ScriptedBackend::endOfTurn, false), "");
        // Ids outside the vocabulary render as nothing.
        EXPECT_EQ(core.decode(-5, true), "");
        // Ids run from 0 to the total minus 1, so the total itself is the first id past the end.
        EXPECT_EQ(core.decode(core.totalTokenCount(), true), "");
    });
}

TEST(LLMCoreTokens, bannedIdsOutsideTheVocabularyAreIgnored)
{
    auto engine = test::makeScriptedEngine(scripted({"a"}));
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // A prompt has to be read first, since sampling works on the logits of the last decoded
        // position.
        EXPECT_TRUE(core.prefillPrompt("Q"));
        // The ids cover a negative one, the first past the end and one far beyond it, with a valid
        // one in between. Used as an index, any of the three bad ids would reach outside the
        // vocabulary.
        const Token banned[] = {-3, ScriptedBackend::eos, core.totalTokenCount(), 1 << 30};
        EXPECT_EQ(core.sampleNextToken(banned), Token('a'));
        EXPECT_EQ(b.bans.back(), std::vector<Token>{ScriptedBackend::eos});
    });
}

TEST(LLMCoreSettings, rebuildSamplerUsesTheStoredSettings)
{
    SamplingSettings settings;
    settings.seed = 7;
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>(), settings);
    engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        EXPECT_EQ(b.samplerBuilds.size(), 1u);
        EXPECT_EQ(b.samplerBuilds.back().seed, 7u);
        // The change starts from a copy of the stored settings, which is why the seed 7 is still
        // there after the rebuild.
        SamplingSettings changed = core.sampling();
        changed.topK = 3;
        core.setSampling(changed);
        core.rebuildSampler();
        // Storing the settings and rebuilding the sampler together make one build, added to the
        // one from set-up.
        EXPECT_EQ(b.samplerBuilds.size(), 2u);
        EXPECT_EQ(b.samplerBuilds.back().topK, 3);
        EXPECT_EQ(b.samplerBuilds.back().seed, 7u);
        EXPECT_EQ(core.getChatTemplateHint(), "{{ messages }}");
    });
}

// A backend whose warm-up runs until the test lets it go or the engine asks it to stop.
class WarmingBackend : public ScriptedBackend {
public:
    // Shared between the test and the backend, so that the test can still read it after the engine
    // has destroyed the backend. This is how the released flag can be checked at all.
    struct Seen {
        std::atomic<bool> started{false};
        std::atomic<bool> letGo{false};
        std::atomic<bool> stoppedByEngine{false};
        std::atomic<bool> released{false};
        std::atomic<bool> ended{false};
        // Not atomic, so it may be read only after started has been seen true: warmUp writes it
        // before setting that flag.
        std::thread::id thread;
    };
    explicit WarmingBackend(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}
    ~WarmingBackend() override { m_seen->released = true; }

    void warmUp(const std::atomic<bool>& stop) override
    {
        m_seen->thread = std::this_thread::get_id();
        m_seen->started = true;
        test::holdWhile([&] { return !m_seen->letGo && !stop; }, "the warm-up");
        m_seen->stoppedByEngine = stop.load();
        // Set last, so a test that sees it true also sees the final value of stoppedByEngine.
        m_seen->ended = true;
    }

private:
    std::shared_ptr<Seen> m_seen;
};

TEST(LLMCoreSetup, theWarmUpRunsOnTheEngineThreadWithoutHoldingItsCreator)
{
    auto seen = std::make_shared<WarmingBackend::Seen>();
    auto backend = std::make_unique<WarmingBackend>(seen);
    backend->script = {'h', 'i'};
    ScriptedEngine engine = test::makeScriptedEngine(std::move(backend));
    // create() has returned while the warm-up is held.
    ASSERT_TRUE(test::pollUntil([&] { return seen->started.load(); })) << "the warm-up never started";
    // A different thread id shows that the warm-up does not run on the caller's thread, and letGo
    // is still false here, so set-up cannot have waited for it.
    EXPECT_NE(seen->thread, std::this_thread::get_id());
    seen->letGo = true;
    ASSERT_TRUE(test::pollUntil([&] { return seen->ended.load(); })) << "the warm-up never ended";
    EXPECT_FALSE(seen->stoppedByEngine) << "let go, it ran to its end";
    EXPECT_EQ(collect(engine.core->generateStreams("q", ThinkingMode::none)).outputText(), "hi");
}

TEST(LLMCoreSetup, aQuestionStopsTheWarmUpAndIsAnswered)
{
    auto seen = std::make_shared<WarmingBackend::Seen>();
    auto backend = std::make_unique<WarmingBackend>(seen);
    backend->script = {'h', 'i'};
    ScriptedEngine engine = test::makeScriptedEngine(std::move(backend));
    ASSERT_TRUE(test::pollUntil([&] { return seen->started.load(); })) << "the warm-up never started";
    // The warm-up is never let go: only the question's arrival ends it.
    EXPECT_EQ(collect(engine.core->generateStreams("q", ThinkingMode::none)).outputText(), "hi");
    // No polling is needed: the answer has been collected, and the warm-up had to end before the
    // engine could produce it.
    EXPECT_TRUE(seen->stoppedByEngine);
}

TEST(LLMCoreSetup, releasingTheEngineStopsItsWarmUpAndTheBackendGoesWithIt)
{
    auto seen = std::make_shared<WarmingBackend::Seen>();
    ScriptedEngine engine = test::makeScriptedEngine(std::make_unique<WarmingBackend>(seen));
    ASSERT_TRUE(test::pollUntil([&] { return seen->started.load(); })) << "the warm-up never started";
    engine.core.reset(); // the warm-up is never let go: only the engine's stop ends it
    // Both flags are read right after the reset, without polling. Releasing the last reference
    // must therefore wait until the warm-up has returned and the backend is destroyed.
    EXPECT_TRUE(seen->stoppedByEngine);
    EXPECT_TRUE(seen->released);
}

TEST(LLMCoreSetup, noBackendMeansContextCreationFailed)
{
    try {
        // The factory gives back a null pointer, and the failure reaches the caller as an
        // exception from create. FAIL() returns from the test and does not throw, so it cannot
        // land in the catch block.
        LLMCore::create([] { return std::unique_ptr<EngineBackend>(); }, {});
        FAIL() << "expected a failure";
    } catch (const LLMFailure& failure) {
        EXPECT_EQ(failure.error(), LLMError::contextCreationFailed);
    }
}

TEST(LLMCoreSetup, destroyingTheEngineEndsARunningGeneration)
{
    auto backend = scripted({"w"});
    backend->repeatLastForever = true;
    auto engine = test::makeScriptedEngine(std::move(backend));
    GenerationStreams streams = engine.core->generateStreams("Q", ThinkingMode::none);
    // The first piece proves that the run has begun, so the reset below meets a generation in
    // progress and not one still waiting.
    ASSERT_TRUE(test::within([&streams] { return streams.output.next(); }));
    engine.core.reset();
    // Pieces delivered before the teardown may still be in the stream. Reading to the end takes
    // them out and returns only if the teardown finished the stream.
    test::within([&streams] { return streams.output.readAll(); }, "the stream's end");
    EXPECT_TRUE(streams.output.isFinished());
    EXPECT_TRUE(streams.thinking.isFinished());
}

TEST(LLMCoreSetup, theEngineCanBeReleasedByItsOwnJob)
{
    auto backend = scripted({"w"});
    backend->repeatLastForever = true;
    auto engine = test::makeScriptedEngine(std::move(backend));
    GenerationStreams streams = engine.core->generateStreams("Q", ThinkingMode::none);
    ASSERT_TRUE(test::within([&streams] { return streams.output.next(); }));
    // The job holds the last reference and lets it go on the engine's thread.
    LLMCore* core = engine.core.get();
    // The raw pointer is taken beforehand because the move empties engine.core. The lambda must be
    // mutable for its captured reference to be reset, and that reset destroys the core while one
    // of its own jobs is still running.
    core->post([last = std::move(engine.core)](LLMCore&) mutable { last.reset(); });
    // The dropped run finishes its two streams one after the other on the engine's thread:
    // wait for both before looking.
    test::within([&streams] { return streams.output.readAll() + streams.thinking.readAll(); }, "both streams' ends");
    EXPECT_TRUE(streams.output.isFinished());
    EXPECT_TRUE(streams.thinking.isFinished());
}

} // namespace
} // namespace pellora
