/*
 * Drives whole exchanges through the LLM object on a scripted engine and checks what its users
 * see. A call to respond or getCompletion returns a future; meanwhile pieces go to the callbacks,
 * the growing text is published by signals, and the finished answer enters the history. Tests wait
 * for the reply and let queued events run before they compare anything. Settings, templates and
 * stop sequences are set on the object and then looked up in the core behind it. Gates hold a
 * sample where a test needs an exchange to be under way.
 */
#include "ScriptedBackend.h"

#include "llm/LLM.h"
#include "llm/LLMError.h"
#include "support/Deadline.h"
#include "support/Gate.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellora {
namespace {

using test::Gate;
using test::ScriptedBackend;

// Records callback pieces from any thread.
class Pieces {
public:
    // The returned callback keeps a pointer to this object, so it must not be called after the
    // object is gone. The tests see to that by waiting for the reply before they leave. An empty
    // optional is recorded like a piece and marks the end.
    LLM::Update recorder()
    {
        return [this](const std::optional<QString>& piece) {
            std::lock_guard lock(m_mutex);
            m_pieces.push_back(piece);
        };
    }
    std::vector<std::optional<QString>> all() const
    {
        // The copy is made while the lock is held, so a callback on another thread cannot change
        // the vector during it.
        std::lock_guard lock(m_mutex);
        return m_pieces;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::optional<QString>> m_pieces;
};

// The LLM object is declared last and so destroyed first, while the engine it works with is still
// there.
struct Fixture {
    test::ScriptedEngine engine;
    std::unique_ptr<LLM> llm;
};

// Each answer is given as its pieces; every answer ends with the end token.
Fixture makeLLM(const std::vector<std::vector<QByteArray>>& answers, int64_t historyLimit = 8,
                std::function<void(ScriptedBackend&)> adjust = {}, int32_t contextSize = 4096)
{
    // The script is one long list for the engine's whole life: each exchange takes up where the
    // last one stopped, at the end token that closes every answer. The number of exchanges in a
    // test must therefore match the answers given here.
    auto backend = std::make_unique<ScriptedBackend>(contextSize);
    for (const auto& answer : answers) {
        for (const QByteArray& piece : answer) {
            Token token = backend->id(piece);
            if (token == EngineBackend::noToken)
                token = backend->addToken(piece);
            backend->script.push_back(token);
        }
        backend->script.push_back(ScriptedBackend::eos);
    }
    // Runs after the script is filled and before the backend is moved away, so a test can install
    // hooks or replace the script altogether.
    if (adjust)
        adjust(*backend);
    Fixture f;
    f.engine = test::makeScriptedEngine(std::move(backend));
    LLM::Options options;
    options.historyLimit = historyLimit;
    f.llm = std::make_unique<LLM>(f.engine.core, std::nullopt, options);
    return f;
}

LLM::Reply await(std::future<LLM::Reply> future)
{
    LLM::Reply reply = test::await(future, "the reply");
    // Without this the spies would miss changes: the test has no running event loop, so queued
    // events are delivered only when they are sent by hand.
    QCoreApplication::sendPostedEvents(); // the published texts arrive through the event queue
    return reply;
}

TEST(LLMObject, respondPublishesPiecesThenTheTrimmedAnswer)
{
    Fixture f = makeLLM({{"\n\n", "Hello", " world", "\n"}});
    Pieces pieces;
    f.llm->setUpdate(pieces.recorder());
    std::vector<QString> postprocessed;
    f.llm->setPostprocess([&](const QString& answer) { postprocessed.push_back(answer); });
    // Both spies are attached before the call, because respond first publishes the emptied texts
    // and those changes count as well.
    QSignalSpy outputs(f.llm.get(), &LLM::outputChanged);
    QSignalSpy before(f.llm.get(), &LLM::aboutToChange);

    const LLM::Reply reply = await(f.llm->respond("Hi", ThinkingMode::none));
    EXPECT_EQ(reply.status, LLM::ReplyStatus::completed);
    EXPECT_EQ(reply.text, "Hello world");
    EXPECT_EQ(f.llm->output(), "Hello world");
    // Pieces were published as they came, blank lines included; the trim comes last.
    QStringList published;
    for (const auto& args : outputs)
        published << args.at(0).toString();
    // The property grows by whole texts while the callback below gets single pieces. The first
    // entry is the output being emptied and the last is the trimmed text, so four pieces make six
    // changes.
    EXPECT_EQ(published, (QStringList{"", "\n\n", "\n\nHello", "\n\nHello world", "\n\nHello world\n", "Hello world"}));
    // That makes 7 announcements: six for the output and one for the thinking text. The order
    // matters to bound views, which need the notice before the value changes.
    EXPECT_EQ(before.count(), outputs.count() + 1); // one more for the emptied thinking text
    EXPECT_EQ(pieces.all(), (std::vector<std::optional<QString>>{"\n\n", "Hello", " world", "\n", std::nullopt}));
    EXPECT_EQ(f.llm->history(), (History{{Role::user, "Hi"}, {Role::bot, "Hello world"}}));
    EXPECT_EQ(postprocessed, std::vector<QString>{"Hello world"});
}

TEST(LLMObject, aBlankOrRefusedAnswerBecomesThreeDots)
{
    // The context has just 16 positions, which the short first exchange fits and the long prompt
    // further down does not.
    Fixture f = makeLLM({{" ", "\n"}}, 8, {}, 16);
    Pieces answer;
    Pieces thinking;
    f.llm->setUpdate(answer.recorder());
    f.llm->setUpdateThinking(thinking.recorder());
    std::vector<QString> postprocessed;
    f.llm->setPostprocess([&](const QString& text) { postprocessed.push_back(text); });

    // The pieces join to a space and a newline, and the trim leaves nothing. The three dots take
    // the place of the empty answer in the reply, the output and the history alike.
    EXPECT_EQ(await(f.llm->respond("Q", ThinkingMode::none)).text, "...");
    EXPECT_EQ(f.llm->output(), "...");
    EXPECT_EQ(f.llm->history().back().content, "...");

    // A prompt longer than the context: no piece at all, but both callbacks hear the end.
    const LLM::Reply refused = await(f.llm->respond(QString(40, 'x'), ThinkingMode::none));
    EXPECT_EQ(refused.text, "...");
    EXPECT_EQ(f.llm->output(), "...");
    // One end mark for each exchange and no piece: the thinking callback is told of the end even
    // when no thinking text was produced.
    EXPECT_EQ(thinking.all(), (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(postprocessed, (std::vector<QString>{"...", "..."}));
    // The object is idle again.
    EXPECT_EQ(await(f.llm->getCompletion("")).status, LLM::ReplyStatus::completed);
}

TEST(LLMObject, overlappingUseIsReportedAsBusyAndLeavesTheFirstExchangeAlone)
{
    // Declared before the fixture, so that the gate outlives the engine whose hook waits on it.
    Gate gate;
    Fixture f = makeLLM({{"first", " answer"}}, 8, [&gate](ScriptedBackend& b) {
        b.onSample = [&gate](int number) {
            if (number == 0)
                gate.wait();
        };
    });
    Pieces pieces;
    f.llm->setUpdate(pieces.recorder());
    std::future<LLM::Reply> first = f.llm->respond("one", ThinkingMode::none);

    // Nothing waits for the first exchange to reach its sample, so respond must have claimed the
    // object before it returned. The refusal also comes while the engine is held at the gate, so
    // it cannot depend on engine work.
    const LLM::Reply completion = await(f.llm->getCompletion("two"));
    EXPECT_EQ(completion.status, LLM::ReplyStatus::busy);
    EXPECT_EQ(completion.text, "LLM is being used");
    EXPECT_EQ(await(f.llm->respond("three", ThinkingMode::none)).status, LLM::ReplyStatus::busy);
    bool consumerRan = false;
    const LLM::Reply withConsumer = await(f.llm->respond("four", ThinkingMode::none, [&](TextStream& s) {
        consumerRan = true;
        return s.readAll();
    }));
    EXPECT_EQ(withConsumer.status, LLM::ReplyStatus::busy);
    // A refused call must not touch the caller's function, which would otherwise be given a stream
    // without an answer.
    EXPECT_FALSE(consumerRan);

    gate.open();
    const LLM::Reply reply = await(std::move(first));
    EXPECT_EQ(reply.status, LLM::ReplyStatus::completed);
    EXPECT_EQ(reply.text, "first answer");
    EXPECT_EQ(f.llm->output(), "first answer");
    // The three refused inputs left no entries, and the callback list below has one end mark, not
    // four.
    EXPECT_EQ(f.llm->history(), (History{{Role::user, "one"}, {Role::bot, "first answer"}}));
    EXPECT_EQ(pieces.all(), (std::vector<std::optional<QString>>{"first", " answer", std::nullopt}));
}

TEST(LLMObject, historyIsTrimmedByAtMostOneExchange)
{
    struct Case {
        const char* name;
        int64_t limit;
        History start;
        int exchanges;
        size_t expectedSize;
    };
    History eight;
    for (int i = 0; i < 4; ++i) {
        eight.push_back({Role::user, QStringLiteral("q%1").arg(i)});
        eight.push_back({Role::bot, QStringLiteral("a%1").arg(i)});
    }
    // An exchange adds two entries and at most two are removed. Five exchanges under limit 8 make
    // 10 and lose the oldest pair. Eight entries under limit 2 also grow to 10, but end at 8 and
    // not at 2. With limit 0 nothing is kept.
    const std::vector<Case> cases = {
        {"limit 8, five exchanges", 8, {}, 5, 8},
        {"eight entries, limit lowered to 2", 2, eight, 1, 8},
        {"limit 0", 0, {}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<QByteArray>> answers(size_t(c.exchanges), std::vector<QByteArray>{"ok"});
        Fixture f = makeLLM(answers, c.limit);
        f.llm->setHistory(c.start);
        for (int i = 0; i < c.exchanges; ++i) {
            await(f.llm->respond(QStringLiteral("n%1").arg(i), ThinkingMode::none));
            // Checked after every exchange, since a history that is emptied only at the end would
            // pass the size check below.
            if (c.limit == 0) {
                EXPECT_TRUE(f.llm->history().empty());
            }
        }
        const History history = f.llm->history();
        EXPECT_EQ(history.size(), c.expectedSize);
        if (c.limit == 8) { // the first exchange is the one that went
            // The questions are n0 to n4. With n0 and its answer gone, n1 is at the front, so a
            // question and its answer leave together.
            EXPECT_EQ(history.front().content, "n1");
        }
        if (c.limit == 2) {
            EXPECT_EQ(history.back(), (HistoryEntry{Role::bot, "ok"}));
        }
    }
}

TEST(LLMObject, respondWithAConsumerKeepsItsUntrimmedAnswer)
{
    Fixture f = makeLLM({{" raw ", "text "}});
    f.llm->setPreprocess([](const QString& input, const History& history, ThinkingMode) {
        // The history size goes into the prompt to show when it is built: 0 means that the current
        // question has not been added yet.
        return QStringLiteral("[%1|%2]").arg(input).arg(history.size());
    });
    std::vector<QString> postprocessed;
    f.llm->setPostprocess([&](const QString& text) { postprocessed.push_back(text); });
    QSignalSpy outputs(f.llm.get(), &LLM::outputChanged);
    const LLM::Reply reply = await(f.llm->respond("in", ThinkingMode::none, [](TextStream& answer) {
        return answer.readAll().toUpper();
    }));
    // What the consumer returns is taken as the answer unchanged, outer spaces included. The same
    // text goes to the history and the postprocess function.
    EXPECT_EQ(reply.text, " RAW TEXT ");
    EXPECT_EQ(f.llm->history(), (History{{Role::user, "in"}, {Role::bot, " RAW TEXT "}}));
    EXPECT_EQ(postprocessed, std::vector<QString>{" RAW TEXT "});
    // With a consumer the answer stream belongs to the caller, so nothing is published as output.
    EXPECT_EQ(outputs.count(), 0);
    f.engine.onEngine([](LLMCore&, ScriptedBackend& b) {
        // The prompt came from the prompt builder: "[in|0]" after the start token.
        ASSERT_FALSE(b.decodes.empty());
        EXPECT_EQ(b.decodes.front().size(), 7u);
    });
}

TEST(LLMObject, getCompletionAnswersTheRawInputWithoutHistory)
{
    Fixture f = makeLLM({{" one ", "shot "}});
    f.llm->setPromptTemplate(Template::gemma());
    bool postprocessed = false;
    f.llm->setPostprocess([&](const QString&) { postprocessed = true; });
    const LLM::Reply reply = await(f.llm->getCompletion("raw"));
    EXPECT_EQ(reply.status, LLM::ReplyStatus::completed);
    // No trimming and no three dots here: the stream's text is returned as it came.
    EXPECT_EQ(reply.text, " one shot ");
    EXPECT_TRUE(f.llm->history().empty());
    EXPECT_FALSE(postprocessed);
    EXPECT_EQ(f.llm->output(), "");
    // The start token and the three letters of "raw" make 4 tokens. Had the template been applied,
    // its affixes would have made the prompt longer.
    f.engine.onEngine([](LLMCore&, ScriptedBackend& b) { EXPECT_EQ(b.decodes.front().size(), 4u); });
}

TEST(LLMObject, thinkingIsPublishedApartOnceATemplateIsAssigned)
{
    Fixture f = makeLLM({{"mull", "</think>", "Answer"}});
    // The template brings the thinking markers into the core. Without them even enabled mode sends
    // the whole text to the output, so this must come before respond.
    f.llm->setPromptTemplate(Template::chatML());
    Pieces thinking;
    f.llm->setUpdateThinking(thinking.recorder());
    const LLM::Reply reply = await(f.llm->respond("Q", ThinkingMode::enabled));
    EXPECT_EQ(reply.text, "Answer");
    EXPECT_EQ(f.llm->thinking(), "mull");
    EXPECT_EQ(f.llm->output(), "Answer");
    EXPECT_EQ(thinking.all(), (std::vector<std::optional<QString>>{"mull", std::nullopt}));
}

TEST(LLMObject, templateAssignmentReachesTheEngine)
{
    Fixture f = makeLLM({});
    // The stop sequence is given as text and the thinking markers as tokens, so the core must work
    // out the missing form of each: the stop text becomes one control token and the two tokens
    // become "<s>" and "</s>".
    const Template byTokens(QString(), std::nullopt, Template::Affixes{"U:", "\n"}, Template::Affixes{"B:", "\n"},
                            QStringLiteral("<end_of_turn>"), TokenSequence(ScriptedBackend::bos),
                            TokenSequence(ScriptedBackend::eos), std::nullopt, false);
    f.llm->setPromptTemplate(byTokens);
    // The prompt ends after the bot's prefix, with its suffix left off, because the answer is to
    // be written there.
    EXPECT_EQ(f.llm->preprocess()("x", {}, ThinkingMode::none), "U:x\nB:");
    f.engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        EXPECT_EQ(core.stopSequenceTokens(), std::vector<Token>{ScriptedBackend::endOfTurn});
        EXPECT_EQ(core.thinkingStartTokens(), std::vector<Token>{ScriptedBackend::bos});
        EXPECT_EQ(core.thinkingEndTokens(), std::vector<Token>{ScriptedBackend::eos});
        EXPECT_EQ(core.thinkingStartMarker(), QStringLiteral("<s>"));
        EXPECT_EQ(core.thinkingEndMarker(), QStringLiteral("</s>"));
    });

    f.llm->setPromptTemplate(Template::gemma());
    f.engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        EXPECT_EQ(core.thinkingStartMarker(), QStringLiteral("<think>"));
        EXPECT_EQ(core.thinkingStartTokens()->size(), 7u); // text markers are plain text
    });

    f.llm->setPromptTemplate(std::nullopt);
    // Taking the template away brings back the plain input, with the history left out, and must
    // also clear what the last template put into the core. A leftover stop sequence or marker
    // would act on the next answers.
    EXPECT_EQ(f.llm->preprocess()("x", {{Role::user, "h"}}, ThinkingMode::enabled), "x");
    f.engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        EXPECT_FALSE(core.stopSequenceTokens());
        EXPECT_FALSE(core.thinkingStartTokens());
        EXPECT_FALSE(core.thinkingEndTokens());
        EXPECT_FALSE(core.thinkingStartMarker());
        EXPECT_FALSE(core.thinkingEndMarker());
    });
}

TEST(LLMObject, aStopSequenceGivenAtSetUpReachesTheEngine)
{
    auto engine = test::makeScriptedEngine(std::make_unique<ScriptedBackend>());
    LLM llm(engine.core, QStringLiteral("<end_of_turn>"), LLM::Options{});
    engine.onEngine([](LLMCore& core, ScriptedBackend&) {
        // The text is parsed as control text, so it becomes the single end-of-turn token and not
        // 13 characters.
        EXPECT_EQ(core.stopSequenceTokens(), std::vector<Token>{ScriptedBackend::endOfTurn});
        EXPECT_FALSE(core.thinkingStartMarker());
    });
}

TEST(LLMObject, samplingChangesAreMirroredIntoTheEngine)
{
    Fixture f = makeLLM({});
    f.llm->setTopK(3);
    f.llm->setSeed(99);
    f.llm->setTemp(0.1f);
    f.llm->setTopP(0.5f);
    f.llm->setRepeatPenalty(1.5f);
    f.llm->setRepetitionLookback(16);
    EXPECT_EQ(f.llm->topK(), 3);
    f.engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        // Six setters and the build at set-up make 7. Each setter rebuilds at once, so a caller
        // that changes several values pays for a rebuild each time.
        EXPECT_EQ(b.samplerBuilds.size(), 7u); // set-up and one rebuild per change
        const SamplingSettings& s = core.sampling();
        EXPECT_EQ(s.topK, 3);
        EXPECT_EQ(s.seed, 99u);
        EXPECT_FLOAT_EQ(s.temp, 0.1f);
        EXPECT_FLOAT_EQ(s.topP, 0.5f);
        EXPECT_FLOAT_EQ(s.repeatPenalty, 1.5f);
        EXPECT_EQ(s.repetitionLookback, 16);
        // The core's settings and the sampler are separate: this checks that the last build really
        // used the stored values.
        EXPECT_EQ(b.samplerBuilds.back().topK, 3);
    });
}

TEST(LLMObject, resetDuringAnAnswerStopsItAndEmptiesTheHistoryAtOnce)
{
    Gate gate;
    Fixture f = makeLLM({{"w"}}, 8, [&gate](ScriptedBackend& b) {
        // Replaces the script that makeLLM filled, including its end token, which would otherwise
        // finish the answer.
        b.script.assign({Token('w')}); // an answer that never ends by itself
        b.repeatLastForever = true;
        b.onSample = [&gate](int number) {
            if (number == 1)
                gate.wait();
        };
    });
    f.llm->setHistory({{Role::user, "old"}, {Role::bot, "old answer"}});
    std::future<LLM::Reply> running = f.llm->respond("new", ThinkingMode::none);
    // Waits until the second sample is being held, so the reset meets an answer in progress.
    // Called earlier, it could take effect before the prompt is read.
    ASSERT_TRUE(gate.waitForArrival());
    f.llm->reset();
    // The engine is still blocked at the gate, so reset has emptied the history without waiting
    // for the running answer.
    EXPECT_TRUE(f.llm->history().empty());
    gate.open();
    const LLM::Reply reply = await(std::move(running));
    EXPECT_EQ(reply.status, LLM::ReplyStatus::completed);
    // The exchange appends its entries to the emptied history when it ends.
    const History history = f.llm->history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.front().content, "new");
    f.engine.onEngine([](LLMCore& core, ScriptedBackend& b) {
        EXPECT_EQ(b.sequenceRemovals, 1);
        // The context must be empty although the run was adding to it. The clearing therefore has
        // to take effect after the stopped run's last decode.
        EXPECT_EQ(core.currentTokenCount(), 0);
        EXPECT_FALSE(core.shouldContinuePredicting());
        // Samples 0 and 1 had begun when the reset came. The bound leaves room for one more and
        // still fails if the run went on.
        EXPECT_LE(b.sampled.size(), 3u);
    });
}

TEST(LLMObject, stopEndsTheAnswerWithWhatWasSaid)
{
    Gate gate;
    Fixture f = makeLLM({{"w"}}, 8, [&gate](ScriptedBackend& b) {
        b.script.assign({Token('w')});
        b.repeatLastForever = true;
        b.onSample = [&gate](int number) {
            if (number == 2)
                gate.wait();
        };
    });
    std::future<LLM::Reply> running = f.llm->respond("go", ThinkingMode::none);
    ASSERT_TRUE(gate.waitForArrival()); // a stop before the prompt is read would be undone by it
    f.llm->stop();
    gate.open();
    // The third sample was in progress when the stop arrived, so its token still counts: samples
    // 0, 1 and 2 give three letters.
    EXPECT_EQ(await(std::move(running)).text, "www");
}

TEST(LLMObject, recoverFromLengthyYieldsTldrAndLeavesTheStreamOpen)
{
    Fixture f = makeLLM({});
    auto [stream, writer] = makeTextStream();
    f.llm->recoverFromLengthy("ignored", writer);
    EXPECT_EQ(test::within([&stream] { return stream.next(); }), QStringLiteral("TL;DR"));
    // The stream is left open on purpose of the call: whoever holds the writer can add more text
    // and has to finish it.
    EXPECT_FALSE(stream.isFinished());
}

TEST(LLMObject, encodeAndEmbeddingsGoThroughTheEngine)
{
    Fixture f = makeLLM({});
    // The flag adds the start token in front. The control text behind it becomes one token, so it
    // is parsed without being asked for.
    EXPECT_EQ(test::await(f.llm->encode("<end_of_turn>", true)),
              (std::vector<Token>{ScriptedBackend::bos, ScriptedBackend::endOfTurn}));
    const Embeddings embeddings = test::await(f.llm->getEmbeddings("ab"));
    EXPECT_EQ(embeddings.dimension, 4);
    // The call and the wait are in one statement, so the failure is caught whether it is thrown at
    // once or carried by the future.
    EXPECT_THROW(test::await(f.llm->getEmbeddings("")), LLMFailure);
}

} // namespace
} // namespace pellora
