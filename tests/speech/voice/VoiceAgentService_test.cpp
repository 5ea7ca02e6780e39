// The voice-note dialogue over a scripted world: the quick and guided runs end in exactly the
// expected notes and prompts; stops at every wait leave nothing behind; the empty take is retried;
// errors go back to idle after the reset timer; Next and the end of speech together start one
// transcription.
#include "FakeVoiceWorld.h"

#include "speech/voice/VoiceAgentService.h"
#include "speech/voice/VoiceNoteToggle.h"
#include "store/Note.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = VoiceAgentState::Kind;
using test::FakeVoiceWorld;
using test::said;

// Runs a voice note from start to idle against a scripted world and checks what the service shows,
// says, records, loads, releases and hands over. A fixture test sets the style, the takes and any
// held waits, calls start, lets the world settle, then ends one turn after another. The fixture
// logs each state change and takes ownership of each finished note. The tables use plain tests and
// build a fresh world and service per row, so no counter carries over from one row to the next.
class VoiceAgentServiceTest : public ::testing::Test {
protected:
    // Both hooks are in place before a test can call start, so the logs hold the run from its
    // first change on.
    VoiceAgentServiceTest()
    {
        // The kind is read back from the agent inside the signal, so a signal sent before the
        // state was updated would log the old kind.
        QObject::connect(&agent, &VoiceAgentService::stateChanged, [this] { states.push_back(agent.state().kind); });
        // An empty optional tells the service that the store has the note; a string would be the
        // sentence to show and say instead.
        agent.setOnNoteSaved([this](std::unique_ptr<Note> note) {
            saved.push_back(std::move(note));
            return std::optional<QString>();
        });
    }

    // The start only sets the run going. Settling carries it on to the first thing it must wait
    // for: a held permission, load or prompt, or the user's speech.
    void startAndSettle()
    {
        agent.start();
        world.settle();
    }
    // The user stops talking: the take's end-of-speech call, as the recording makes it.
    void endTurn()
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on; it still keeps an
        // unset callback from being called.
        ASSERT_TRUE(world.endOfSpeech);
        world.endOfSpeech();
        world.settle();
    }

    // Must stay above the agent: the agent is built from this world's ports, and members are
    // destroyed in reverse order, so the world outlives it.
    FakeVoiceWorld world;
    VoiceAgentService agent{world.ports()};
    // Holds changes only, so the idle state before the first start is not in it and a full run
    // begins with greeting.
    std::vector<Kind> states;
    std::vector<std::unique_ptr<Note>> saved;
};

TEST_F(VoiceAgentServiceTest, quickTakeBecomesATidiedUntitledNote)
{
    world.takes = {said("buy milk and eggs")};
    startAndSettle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningBody));
    EXPECT_EQ(agent.statusText(), QStringLiteral("Listening. Tap Done when you have finished, or just stop talking."));
    // The quick style waits for a longer silence than the guided title does, 3.5 against 1.8, and
    // opens just this one take.
    EXPECT_EQ(world.silenceDurations, std::vector<double>{3.5});
    endTurn();

    ASSERT_EQ(saved.size(), 1u);
    // The quick style tidies the take: "buy milk and eggs" gains a capital and a full stop. The
    // guided body "milk" in the next test stays as spoken.
    EXPECT_EQ(saved[0]->bodyText(), QStringLiteral("Buy milk and eggs."));
    EXPECT_EQ(saved[0]->title(), std::nullopt);
    EXPECT_TRUE(saved[0]->tags().isEmpty());
    EXPECT_EQ(saved[0]->color(), QStringLiteral("#fef08a"));
    EXPECT_FALSE(saved[0]->pinned());
    EXPECT_FALSE(saved[0]->starred());
    EXPECT_EQ(world.prompts, (std::vector<QString>{"Go ahead.", "Saved."}));
    EXPECT_EQ(states, (std::vector<Kind>{Kind::greeting, Kind::listeningBody, Kind::processingBody, Kind::saving, Kind::idle}));
    EXPECT_EQ(world.loadedFolders, std::vector<QString>{"/models/openai_whisper-tiny.en"});
    EXPECT_EQ(world.releases, 1); // the model goes when the note is saved
    // One start makes 1, and a run that ends by itself adds nothing. A stop does count: start then
    // stop gives 2 in the permission test.
    EXPECT_EQ(agent.sessionGeneration(), 1);
}

TEST_F(VoiceAgentServiceTest, guidedDialogueBuildsTitleBodyTagAndColour)
{
    // The style can be set after the agent was built, since the ports look at the world when the
    // service asks; it has to be set before start.
    world.style = VoiceNoteStyle::guided;
    world.takes = {said("Groceries"), said("milk"), said("tag work"), said("red"), said("tag work"), said("save")};
    startAndSettle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningTitle));
    EXPECT_EQ(world.silenceDurations, std::vector<double>{1.8});
    // Six takes make six turns: the title, the body and four commands, the last of which is
    // "save".
    for (int turn = 0; turn < 6; ++turn)
        endTurn();

    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->title(), std::optional<QString>("Groceries"));
    EXPECT_EQ(saved[0]->bodyText(), QStringLiteral("milk"));
    EXPECT_EQ(saved[0]->tags(), QStringList{"Work"}); // said twice, kept once
    EXPECT_EQ(saved[0]->color(), QStringLiteral("#fca5a5"));
    EXPECT_EQ(agent.selectedColorName(), QStringLiteral("Red"));
    // The repeated "tag work" is answered with the same sentence as the first, although the tag
    // list does not grow.
    EXPECT_EQ(world.prompts, (std::vector<QString>{
                                 "What would you like to title your note?",
                                 "Got it: Groceries. Now tell me the body of your note.",
                                 "Body captured. Just say a tag like shopping or work, a color, or say save to finish.",
                                 "Tag Work added. Say another tag, a color, or save.",
                                 "Color set to Red. Say a tag, another color, or save.",
                                 "Tag Work added. Say another tag, a color, or save.",
                                 "Okay, message saved.",
                             }));
    // Seventeen changes: greeting, three for the title, three for the body, two for each of the
    // four commands, then saving and idle. A command has no confirm state; the service goes
    // straight back to listening.
    EXPECT_EQ(states, (std::vector<Kind>{
                          Kind::greeting, Kind::listeningTitle, Kind::processingTitle, Kind::confirmTitle,
                          Kind::listeningBody, Kind::processingBody, Kind::confirmBody, Kind::listeningCommand,
                          Kind::processingCommand, Kind::listeningCommand, Kind::processingCommand,
                          Kind::listeningCommand, Kind::processingCommand, Kind::listeningCommand,
                          Kind::processingCommand, Kind::saving, Kind::idle,
                      }));
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
}

TEST_F(VoiceAgentServiceTest, goBackAsksForTheBodyAgainAndKeepsTagsAndColour)
{
    world.style = VoiceNoteStyle::guided;
    world.takes = {said("Trip"), said("pack bags"), said("tag travel"), said("blue"), said("go back"),
                   said("pack bags and passport"), said("that's it")};
    startAndSettle();
    // Five turns cover title, body, tag, colour and "go back", which leaves the second body and
    // "that's it" for the two turns below.
    for (int turn = 0; turn < 5; ++turn)
        endTurn();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningBody));
    EXPECT_EQ(world.prompts.back(), QStringLiteral("Tell me the note body again."));
    // Going back reopens the body only; the tag and the colour already chosen must survive into
    // the saved note.
    EXPECT_EQ(agent.tags(), QStringList{"Travel"});
    EXPECT_EQ(agent.bodyText(), QStringLiteral("pack bags")); // until the new body arrives
    endTurn();
    // "that's it" ends the dialogue just as "save" does.
    endTurn();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->bodyText(), QStringLiteral("pack bags and passport"));
    EXPECT_EQ(saved[0]->tags(), QStringList{"Travel"});
    EXPECT_EQ(saved[0]->color(), QStringLiteral("#93c5fd"));
}

TEST_F(VoiceAgentServiceTest, stopWhilePermissionIsAskedThenGrantedChangesNothing)
{
    world.holdPermission = true;
    startAndSettle();
    // Greeting already shows while the permission question is open, so there is a running voice
    // note for the stop to end.
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::greeting));
    agent.stop();
    // The grant arrives after the stop. It belongs to a run that is over, so it must not lead on
    // to a model load or a recording.
    world.permissions[0].promise->addResult(true);
    world.permissions[0].promise->finish();
    world.settle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
    EXPECT_TRUE(world.loadedFolders.empty());
    EXPECT_EQ(world.recordingStarts, 0);
    // The start made it 1 and the stop 2; the late grant does not move it.
    EXPECT_EQ(agent.sessionGeneration(), 2);
}

TEST_F(VoiceAgentServiceTest, stopWhileLoadingReleasesTheFreshModelUnlessANewVoiceNoteUsesIt)
{
    world.holdLoads = true;
    startAndSettle();
    ASSERT_EQ(world.loads.size(), 1u);
    agent.stop();
    // The stop releases at once, without waiting for the load that is still running.
    EXPECT_EQ(world.releases, 1);
    world.loads[0].promise->addResult(std::nullopt);
    world.loads[0].promise->finish();
    world.settle();
    // Without this second release the model would stay in memory with no voice note using it.
    EXPECT_EQ(world.releases, 2); // the model that arrived after the stop
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
    EXPECT_TRUE(world.prompts.empty());

    // Stop and start again while the first load still runs: its end leaves the new voice note alone.
    startAndSettle();
    agent.stop();
    startAndSettle();
    // Entry 0 is the finished load from above, entry 1 the stopped run's and entry 2 the running
    // one's.
    ASSERT_EQ(world.loads.size(), 3u);
    // Counted after the stop, so the check below sees only what the end of the stopped run's load
    // does.
    const int releasesBefore = world.releases;
    world.loads[1].promise->addResult(std::nullopt);
    world.loads[1].promise->finish();
    world.settle();
    // A release here would take the model away from the new run, the opposite of the case above,
    // where no run was left.
    EXPECT_EQ(world.releases, releasesBefore);
    // The new run waits for its own load; the end of the older one must not push it past greeting.
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::greeting));
    world.loads[2].promise->addResult(std::nullopt);
    world.loads[2].promise->finish();
    world.settle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningBody));
    // Three starts but one opening prompt, because only the third run got beyond its load.
    EXPECT_EQ(world.prompts, std::vector<QString>{"Go ahead."});
}

TEST_F(VoiceAgentServiceTest, stopDuringTheFinalPromptKeepsTheHandedOverNote)
{
    world.takes = {said("call mom")};
    startAndSettle();
    // Set after the opening prompt has gone through, so the prompt that hangs is the final one.
    world.holdPrompts = true;
    endTurn();
    // The note is handed over before the last sentence has been said to its end, so a stop at this
    // point cannot lose it.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::saving));
    EXPECT_EQ(agent.statusText(), QStringLiteral("Saved"));
    agent.stop();
    world.settle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
    EXPECT_EQ(states.back(), Kind::idle);
    // Idle is announced once in all: nothing that settles after the stop may announce it again.
    EXPECT_EQ(std::count(states.begin(), states.end(), Kind::idle), 1);
    EXPECT_EQ(saved.size(), 1u);
}

TEST(VoiceAgentSaving, nothingSaysSavedBeforeTheStoreHasTheNote)
{
    const QString refusal = QStringLiteral("Your changes couldn’t be saved because the disk is full. "
                                           "They’re kept and will be saved as soon as there is room.");
    // Each row gives the style, the takes, the store's answer (empty when it wrote the note) and
    // the last sentence to be spoken. A refusal is spoken word for word in both styles.
    const std::tuple<VoiceNoteStyle, std::deque<TakeOutcome>, std::optional<QString>, QString> rows[] = {
        {VoiceNoteStyle::quick, {said("buy milk")}, std::nullopt, QStringLiteral("Saved.")},
        {VoiceNoteStyle::quick, {said("buy milk")}, refusal, refusal},
        {VoiceNoteStyle::guided, {said("Groceries"), said("milk"), said("save")}, std::nullopt, QStringLiteral("Okay, message saved.")},
        {VoiceNoteStyle::guided, {said("Groceries"), said("milk"), said("save")}, refusal, refusal},
    };
    for (const auto& [style, takes, storeSays, lastPrompt] : rows) {
        SCOPED_TRACE(rawValue(style).toStdString() + (storeSays ? " refused" : " written"));
        FakeVoiceWorld world;
        world.style = style;
        world.takes = takes;
        VoiceAgentService agent{world.ports()};
        QStringList shown;
        QObject::connect(&agent, &VoiceAgentService::stateChanged, [&] { shown << agent.statusText(); });
        // A copy of the status texts shown up to the moment the note is handed over, which lets
        // the test tell what came before the store's answer from what came after.
        QStringList shownAtHandOver;
        int handedOver = 0;
        agent.setOnNoteSaved([&, storeSays](std::unique_ptr<Note>) {
            ++handedOver;
            shownAtHandOver = shown;
            return storeSays;
        });
        agent.start();
        world.settle();
        // Counts the row's own takes; the world works on a copy, so using it up does not shorten
        // the loop.
        for (std::size_t turn = 0; turn < takes.size(); ++turn) {
            ASSERT_TRUE(world.endOfSpeech);
            world.endOfSpeech();
            world.settle();
        }

        ASSERT_EQ(handedOver, 1);
        // Both texts are checked because the saving state reads "Saved" in the quick style and
        // "Saving note..." in the guided one.
        EXPECT_FALSE(shownAtHandOver.contains(QStringLiteral("Saved")));
        EXPECT_FALSE(shownAtHandOver.contains(QStringLiteral("Saving note...")));
        EXPECT_EQ(world.prompts.back(), lastPrompt);
        if (storeSays) {
            // The store keeps the note and writes it later: its sentence is shown and said, never "Saved".
            EXPECT_TRUE(shown.contains(*storeSays));
            EXPECT_FALSE(shown.contains(QStringLiteral("Saved")));
            EXPECT_FALSE(shown.contains(QStringLiteral("Saving note...")));
            // The full stop in the search text matters: it finds "Saved." and "Okay, message
            // saved.", but not the refusal, where "saved" is followed by "because" and by "as
            // soon".
            for (const QString& prompt : world.prompts)
                EXPECT_FALSE(prompt.contains(QStringLiteral("saved."), Qt::CaseInsensitive)) << prompt.toStdString();
        }
        // Either way the voice note is over once the last sentence is said, and the model goes.
        EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
        // A refusal does not hold on to the model: one release, as after a written note.
        EXPECT_EQ(world.releases, 1);
    }
}

TEST_F(VoiceAgentServiceTest, stopDuringAPromptOfATurnCancelsTheTurn)
{
    world.style = VoiceNoteStyle::guided;
    world.takes = {said("Groceries")};
    startAndSettle();
    // Held only from here, so the opening question is over and the confirmation of the title is
    // the prompt that hangs.
    world.holdPrompts = true;
    endTurn();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::confirmTitle));
    agent.stop();
    world.settle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
    // Only the title's take was ever opened; the body's take, which would follow the confirmation,
    // must not start after the stop.
    EXPECT_EQ(world.recordingStarts, 1);
    EXPECT_EQ(agent.titleText(), QStringLiteral("Groceries")); // shown until the next start
}

TEST_F(VoiceAgentServiceTest, emptyTakeIsRetriedInTheSameTurnAfterThePause)
{
    world.style = VoiceNoteStyle::guided;
    world.takes = {said("")};
    startAndSettle();
    endTurn();
    // The shown message ends with the world's diagnostic text, while the spoken prompt leaves it
    // out.
    EXPECT_EQ(agent.state(), VoiceAgentState::error(QStringLiteral("Could not hear you. ") + world.diagnostic));
    EXPECT_EQ(world.prompts.back(), QStringLiteral("I didn't catch that. Please try again."));
    EXPECT_EQ(world.pendingTimers(VoiceAgentService::errorResetMs), 0); // retried, not reset
    // The second take waits for the pause, so the count is still 1 until the timer is fired below.
    EXPECT_EQ(world.recordingStarts, 1);
    world.fire(VoiceAgentService::retryPauseMs);
    // The retry returns to the title turn itself, with no new greeting.
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningTitle));
    EXPECT_EQ(world.recordingStarts, 2);
}

TEST_F(VoiceAgentServiceTest, stopDuringTheRetryPauseStaysIdle)
{
    world.takes = {said("")};
    startAndSettle();
    endTurn();
    agent.stop();
    // Lets the pause run out after the stop; it must not open a second take.
    world.fire(VoiceAgentService::retryPauseMs);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
    EXPECT_EQ(world.recordingStarts, 1);
}

// One way for a run to fail, with the full text the user then sees.
struct FailureCase {
    const char* name;
    // Runs after the service is built but before start, so the ports must read the world as it is
    // when they are called.
    std::function<void(FakeVoiceWorld&)> arrange;
    bool reachesTurn; // the failure comes with the take, not at the start
    QString message;
};

TEST(VoiceAgentFailures, eachShowsItsMessageAndGoesIdleAfterTheReset)
{
    const FailureCase cases[] = {
        {"permission", [](FakeVoiceWorld& w) { w.holdPermission = true; }, false,
         "Microphone access is required for voice dictation."},
        {"load", [](FakeVoiceWorld& w) { w.loadFailure = QStringLiteral("The file is not a speech model."); }, false,
         "Failed to load Whisper model: The file is not a speech model."},
        {"recording", [](FakeVoiceWorld& w) { w.recordingFailure = QStringLiteral("No microphone was found."); }, false,
         "Recording failed: No microphone was found."},
        {"transcription",
         [](FakeVoiceWorld& w) { w.takes = {TakeOutcome{{}, QStringLiteral("Whisper model is not loaded")}}; }, true,
         "Transcription error: Whisper model is not loaded"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVoiceWorld world;
        VoiceAgentService agent(world.ports());
        c.arrange(world);
        agent.start();
        world.settle();
        // The denial can only be given now, because the permission request comes into being during
        // the start.
        if (world.holdPermission) {
            world.permissions[0].promise->addResult(false);
            world.permissions[0].promise->finish();
            world.settle();
        }
        if (c.reachesTurn) {
            world.endOfSpeech();
            world.settle();
        }
        EXPECT_EQ(agent.state(), VoiceAgentState::error(c.message));
        EXPECT_EQ(agent.statusText(), c.message);
        // Taken while the error still shows, so the check below measures the reset alone: it
        // releases exactly once, whatever was released earlier.
        const int releases = world.releases;
        world.fire(VoiceAgentService::errorResetMs);
        EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
        EXPECT_EQ(world.releases, releases + 1);
        // A lower bound, because the number of cancels is not fixed here; at least one must have
        // happened by the time the service is idle.
        EXPECT_GE(world.recordingCancels, 1);
    }
}

TEST_F(VoiceAgentServiceTest, startWithoutAModelKeepsTheLastNoteFieldsAndTheRunCounter)
{
    world.style = VoiceNoteStyle::guided;
    world.takes = {said("Groceries")};
    startAndSettle();
    endTurn();
    agent.stop();
    // Already counts the start and the stop above; the refused start below must leave it as it is.
    const qint64 generation = agent.sessionGeneration();

    world.modelOnDisk = false;
    agent.start();
    // Checked without settling: the missing model is reported within the call to start itself.
    EXPECT_EQ(agent.state(),
              VoiceAgentState::error(QStringLiteral("Whisper model not downloaded. Please download it in Settings.")));
    EXPECT_EQ(agent.titleText(), QStringLiteral("Groceries"));
    EXPECT_EQ(agent.sessionGeneration(), generation);
    agent.start(); // a start while the error shows does nothing
    // Still one timer after two starts, so the second neither adds a reset nor stacks another
    // error.
    EXPECT_EQ(world.pendingTimers(VoiceAgentService::errorResetMs), 1);
    world.fire(VoiceAgentService::errorResetMs);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
}

TEST_F(VoiceAgentServiceTest, nextAndEndOfSpeechTogetherStartOneTranscription)
{
    startAndSettle(); // no take scripted: the transcription waits
    // Both calls come before the world settles, so the second arrives before any waiting work has
    // run. Whichever comes first must end the listening and leave the other nothing to do.
    world.endOfSpeech();
    agent.finishListening();
    world.settle();
    EXPECT_EQ(world.transcriptions, 1);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::processingBody));
    EXPECT_EQ(agent.statusText(), QStringLiteral("Writing it down…"));

    // Next outside a listening state does nothing either.
    agent.finishListening();
    world.settle();
    EXPECT_EQ(world.transcriptions, 1);
}

TEST_F(VoiceAgentServiceTest, nextInGreetingOrConfirmDoesNothing)
{
    world.holdPrompts = true;
    world.style = VoiceNoteStyle::guided;
    startAndSettle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::greeting));
    // A press during greeting must not be remembered: once the prompt is released the title take
    // opens and stays open.
    agent.finishListening();
    world.releaseHeldPrompts();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningTitle));
    world.takes = {said("Groceries")};
    // Prompts are still held, so the turn stops at the title's confirmation.
    endTurn();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::confirmTitle));
    agent.finishListening();
    // The one transcription is the title's; the press during the confirmation added none.
    EXPECT_EQ(world.transcriptions, 1);
}

TEST_F(VoiceAgentServiceTest, theWindowToggleStartsOnlyWithAModelAndStopsARunningNote)
{
    bool modelOnDisk = false;
    // Reads the flag by reference, so changing it below changes the answer of the same check.
    const auto check = [&] { return modelOnDisk; };
    EXPECT_EQ(toggleVoiceNote(agent, check), VoiceNoteToggleOutcome::modelMissing);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
    modelOnDisk = true;
    EXPECT_EQ(toggleVoiceNote(agent, check), VoiceNoteToggleOutcome::started);
    world.settle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningBody));
    // The same call starts an idle service and stops a running one.
    EXPECT_EQ(toggleVoiceNote(agent, check), VoiceNoteToggleOutcome::stopped);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
}

// Finishes every wait the world still holds, as the engines and timers would after a quit.
void finishEveryWait(FakeVoiceWorld& world)
{
    // Every wait gets its good answer: granted, loaded, a take with words. Those are the answers
    // that would carry a living service on to its next step. Waits already finished are skipped.
    for (auto& permission : world.permissions)
        if (!permission.promise->future().isFinished()) {
            permission.promise->addResult(true);
            permission.promise->finish();
        }
    for (auto& load : world.loads)
        if (!load.promise->future().isFinished()) {
            load.promise->addResult(std::nullopt);
            load.promise->finish();
        }
    for (auto& take : world.heldTakes)
        if (!take.promise->future().isFinished()) {
            take.promise->addResult(said("tag work"));
            take.promise->finish();
        }
    world.releaseHeldPrompts();
    // Both timers are fired, since the rows below end at different ones.
    world.fire(VoiceAgentService::retryPauseMs);
    world.fire(VoiceAgentService::errorResetMs);
    world.settle();
}

// The service can go (at quit) while any of its waits runs: the wait's end then reaches nobody.
TEST(VoiceAgentLifetime, aServiceDestroyedDuringAWaitIsNeverCalledBack)
{
    // Each entry brings the service to one particular wait; the loop then settles the world,
    // destroys the service there and ends the wait.
    const std::pair<const char*, std::function<void(FakeVoiceWorld&, VoiceAgentService&)>> waits[] = {
        {"microphone permission", [](FakeVoiceWorld& w, VoiceAgentService& a) { w.holdPermission = true; a.start(); }},
        {"model load", [](FakeVoiceWorld& w, VoiceAgentService& a) { w.holdLoads = true; a.start(); }},
        {"opening prompt", [](FakeVoiceWorld& w, VoiceAgentService& a) { w.holdPrompts = true; a.start(); }},
        {"a turn's transcription",
         [](FakeVoiceWorld& w, VoiceAgentService& a) {
             a.start();
             // The recording has to be running first, as the end-of-speech callback comes from it.
             w.settle();
             w.endOfSpeech(); // nothing scripted: the take is held
         }},
        {"a turn's prompt",
         [](FakeVoiceWorld& w, VoiceAgentService& a) {
             w.style = VoiceNoteStyle::guided;
             w.takes = {said("Groceries")};
             a.start();
             w.settle();
             w.holdPrompts = true;
             w.endOfSpeech();
         }},
        {"the retry pause",
         [](FakeVoiceWorld& w, VoiceAgentService& a) {
             w.takes = {said("")};
             a.start();
             w.settle();
             w.endOfSpeech();
         }},
        {"the error's reset",
         [](FakeVoiceWorld& w, VoiceAgentService& a) {
             w.recordingFailure = QStringLiteral("No microphone was found.");
             a.start();
         }},
    };
    for (const auto& [name, reachWait] : waits) {
        SCOPED_TRACE(name);
        FakeVoiceWorld world;
        // Held by pointer so that it can be destroyed in the middle of a wait while the world
        // lives on.
        auto agent = std::make_unique<VoiceAgentService>(world.ports());
        int handedOver = 0;
        agent->setOnNoteSaved([&handedOver](std::unique_ptr<Note>) {
            ++handedOver;
            return std::optional<QString>();
        });
        reachWait(world, *agent);
        world.settle();
        // Copies the counters, the prompts and the number of notes handed over into a tuple, so
        // two moments can be compared.
        const auto seen = [&world, &handedOver] {
            return std::tuple(world.loadedFolders.size(), world.releases, world.recordingStarts, world.recordingCancels,
                              world.transcriptions, world.prompts, handedOver);
        };
        // Taken before the service is destroyed, so a release or cancel made by its destructor
        // would show up as a difference too.
        const auto before = seen();
        agent.reset();
        finishEveryWait(world);
        EXPECT_TRUE(before == seen()) << "a step ran after the service was gone";
    }
}

TEST(VoiceAgentStatusText, quickTextsOnlyInTheQuickStyle)
{
    // Each row holds the kind, the guided text and the quick text. They differ for greeting, the
    // two body states and saving; the title and command texts are the same, as the quick dialogue
    // never reaches those states.
    const std::tuple<Kind, const char*, const char*> rows[] = {
        {Kind::idle, "", ""},
        {Kind::greeting, "Starting...", "Getting ready…"},
        {Kind::listeningTitle, "Listening for title... pause when done", "Listening for title... pause when done"},
        {Kind::confirmTitle, "Title captured", "Title captured"},
        {Kind::listeningBody, "Listening for note body... pause when done",
         "Listening. Tap Done when you have finished, or just stop talking."},
        {Kind::processingBody, "Processing body...", "Writing it down…"},
        {Kind::confirmBody, "Body captured", "Body captured"},
        {Kind::listeningCommand, "Listening for command... pause when done", "Listening for command... pause when done"},
        {Kind::processingCommand, "Processing command...", "Processing command..."},
        {Kind::saving, "Saving note...", "Saved"},
    };
    for (const auto& [kind, guided, quick] : rows) {
        // The texts are read as UTF-8 because some contain the single-character ellipsis, which
        // differs from three dots in a comparison.
        EXPECT_EQ(voiceAgentStatusText(VoiceAgentState::of(kind), VoiceNoteStyle::guided), QString::fromUtf8(guided));
        EXPECT_EQ(voiceAgentStatusText(VoiceAgentState::of(kind), VoiceNoteStyle::quick), QString::fromUtf8(quick));
    }
}

} // namespace
} // namespace pellora
