// The recorder's controls in every state, the live chunk road from capture to transcript, and
// the faults its run tokens and waits keep out: late results of a discarded run, a stop that
// does not wait for its last chunk, two transcriptions on one recogniser.
#include "RecorderRig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::RecorderRig;
using Kind = MeetingRecorderState::Kind;

// Drives a MeetingRecorder through its controls with scripted sound sources and a scripted
// recogniser, and checks its state, transcript and levels. rig.seconds() feeds microphone and
// system audio at given loudness, chunks go to the recogniser, and their results come back through
// the event loop, which settle() runs until a condition holds. Gates on engine loading, file
// reading and recognition hold a step open, so a test can act in the middle of it. drain() then
// lets held work finish, which shows whether late results change anything. The script's mutex must
// be held while reading its sample counts.
enum class Control { start, pause, resume, stop, discard, transcribeFile };

const char* nameOf(Control control)
{
    // With no default case, compilers that check enum switches can point out a new control that
    // lacks a name here. apply() is built the same way.
    switch (control) {
    case Control::start: return "start";
    case Control::pause: return "pause";
    case Control::resume: return "resume";
    case Control::stop: return "stop";
    case Control::discard: return "discard";
    case Control::transcribeFile: return "transcribeFile";
    }
    return "";
}

void apply(RecorderRig& rig, Control control)
{
    switch (control) {
    case Control::start: rig.recorder.start(); break;
    case Control::pause: rig.recorder.pause(); break;
    case Control::resume: rig.recorder.resume(); break;
    case Control::stop: rig.recorder.stop(); break;
    case Control::discard: rig.recorder.discard(); break;
    // The path serves as a name: the rig's own loader stands behind it, so no such file has to
    // exist.
    case Control::transcribeFile: rig.recorder.transcribeFile(QStringLiteral("/recordings/call.wav")); break;
    }
}

// Brings a new rig into the state; every state but starting has the engine loaded already.
void enter(RecorderRig& rig, Kind kind)
{
    // Loading the engine once and discarding the run leaves an idle recorder whose next start
    // reaches recording without waiting. Starting is left out, because with a loaded engine there
    // would be no load for its gate to hold.
    if (kind != Kind::starting) {
        rig.startRecording();
        rig.recorder.discard();
    }
    switch (kind) {
    case Kind::idle: break;
    case Kind::failed:
        // The failure is switched on for this one start and off again, so that a start applied
        // from the failed state can succeed.
        rig.systemAudio->failStart = true;
        rig.recorder.start();
        rig.systemAudio->failStart = false;
        break;
    case Kind::transcribingFile:
        *rig.fileGateOpen = false;
        rig.recorder.transcribeFile(QStringLiteral("/recordings/first.wav"));
        break;
    case Kind::starting:
        *rig.loadGateOpen = false;
        rig.recorder.start();
        break;
    case Kind::recording: rig.startRecording(); break;
    case Kind::paused:
        rig.startRecording();
        rig.recorder.pause();
        break;
    case Kind::finishing:
        rig.startRecording();
        // Finishing needs a chunk to wait for. One second of speech provides it, and the gate is
        // closed before stop so the result cannot arrive and end the state early.
        rig.seconds(1, 0.3f);
        rig.script->closeGate();
        rig.recorder.stop();
        break;
    }
    // A failed ASSERT leaves this function but not the test that called it, and it requires the
    // function to return void.
    ASSERT_EQ(rig.kind(), kind) << debugName(kind).toStdString();
}

TEST(MeetingRecorderTest, EveryControlInEveryState)
{
    const std::vector<Control> controls = {Control::start, Control::pause, Control::resume,
                                           Control::stop, Control::discard, Control::transcribeFile};
    struct Row {
        Kind from;
        std::vector<Kind> to; // per control, in the order above
    };
    // The expected state right after the control, with no event loop turn in between. Discard
    // leads to idle from every state, and in starting and finishing it is the one control that
    // changes the state. Start takes over from a file transcription, whereas a live recording
    // ignores transcribeFile. Stop goes straight from recording or paused to idle, because enter()
    // fed no sound there and no chunk is left to wait for.
    const std::vector<Row> table = {
        {Kind::idle, {Kind::recording, Kind::idle, Kind::idle, Kind::idle, Kind::idle, Kind::transcribingFile}},
        {Kind::failed, {Kind::recording, Kind::failed, Kind::failed, Kind::failed, Kind::idle, Kind::transcribingFile}},
        {Kind::transcribingFile, {Kind::recording, Kind::transcribingFile, Kind::transcribingFile, Kind::transcribingFile,
                                  Kind::idle, Kind::transcribingFile}},
        {Kind::starting, {Kind::starting, Kind::starting, Kind::starting, Kind::starting, Kind::idle, Kind::starting}},
        {Kind::recording, {Kind::recording, Kind::paused, Kind::recording, Kind::idle, Kind::idle, Kind::recording}},
        {Kind::paused, {Kind::paused, Kind::paused, Kind::recording, Kind::idle, Kind::idle, Kind::paused}},
        {Kind::finishing, {Kind::finishing, Kind::finishing, Kind::finishing, Kind::finishing, Kind::idle, Kind::finishing}},
    };
    for (const Row& row : table) {
        for (size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(debugName(row.from).toStdString() + " + " + nameOf(controls[i]));
            // A new rig for each pair keeps gates, failures and loaded engines of one case out of
            // the next.
            RecorderRig rig;
            enter(rig, row.from);
            apply(rig, controls[i]);
            EXPECT_EQ(rig.kind(), row.to[i]) << debugName(rig.kind()).toStdString();
            // Paused counts as capturing: both sources keep running through a pause, and their
            // sound is dropped instead.
            const bool capturing = row.to[i] == Kind::recording || row.to[i] == Kind::paused;
            EXPECT_EQ(rig.recorder.isCapturing(), capturing);
            EXPECT_EQ(rig.microphone->isRunning(), capturing);
            // The state is noted before drain(), since held work may move it on. Finishing, for
            // one, ends in idle once its chunk returns, so states other than recording and paused
            // are not compared after a control other than discard.
            EXPECT_EQ(rig.systemAudio->isRunning(), capturing);
            // Whatever was held finishes; a discarded run stays discarded.
            const Kind settled = rig.kind();
            rig.drain();
            if (controls[i] == Control::discard) {
                EXPECT_EQ(rig.kind(), Kind::idle) << "late steps of the discarded run changed the state";
            } else if (settled == Kind::recording || settled == Kind::paused) {
                EXPECT_EQ(rig.kind(), settled);
            }
        }
    }
}

TEST(MeetingRecorderTest, SpeechChunksBecomeEntriesAndStopWaitsForTheLastOne)
{
    RecorderRig rig;
    // Texts are handed out in the order of the recogniser calls. The bracketed sound mark must
    // vanish along with its extra space, leaving "hello there".
    rig.script->texts = {QStringLiteral("hello [music] there"), QStringLiteral("from the call")};
    rig.startRecording();
    EXPECT_EQ(rig.recorder.title(), QStringLiteral("Meeting Mar 4, 2026 10:00 AM"));
    rig.seconds(7, 0.3f, 0.0f);
    rig.seconds(1, 0.0f, 0.3f); // the microphone's 0.8 s of quiet cuts its chunk
    // The result is delivered through the event loop, which has not run since the cut, so the
    // chunk still counts as pending here.
    EXPECT_EQ(rig.recorder.pendingChunks(), 1);
    EXPECT_TRUE(rig.settle([&] { return rig.recorder.pendingChunks() == 0; }));
    ASSERT_EQ(rig.recorder.entries().size(), 1);
    EXPECT_EQ(rig.recorder.entries()[0].text, QStringLiteral("hello there"));
    EXPECT_EQ(rig.recorder.entries()[0].speaker, TranscriptSpeaker::you);
    EXPECT_DOUBLE_EQ(rig.recorder.entries()[0].time, 0.0);

    // The system audio's quiet 6 s were dropped; its speech from 6 s on is cut at stop, and the
    // microphone's quiet last 5 s are dropped without reaching the recogniser.
    rig.seconds(5, 0.0f, 0.3f);
    // Closing the gate before stop holds the last chunk in the recogniser, which makes the
    // finishing state visible to the checks below.
    rig.script->closeGate();
    rig.recorder.stop();
    EXPECT_EQ(rig.kind(), Kind::finishing);
    EXPECT_FALSE(rig.recorder.completedTranscript().has_value()) << "stop must wait for the chunks in the recogniser";
    EXPECT_FALSE(rig.recorder.isCapturing());
    EXPECT_EQ(rig.recorder.microphoneLevel(), 0.0f);
    rig.script->openGate();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    const MeetingTranscript& transcript = *rig.recorder.completedTranscript();
    // 7 + 1 + 5 seconds were fed.
    EXPECT_DOUBLE_EQ(transcript.duration, 13.0);
    EXPECT_EQ(transcript.startedAt, QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc()));
    EXPECT_FALSE(transcript.sourceFileName.has_value());
    {
        std::lock_guard lock(rig.script->mutex);
        // At 16000 samples a second, the microphone's chunk covers 0 to 8 s, including the quiet
        // second that ended it. The system's covers 6 to 13 s, so 7 s.
        EXPECT_EQ(rig.script->sampleCounts, (std::vector<size_t>{8 * 16000, 7 * 16000}));
    }
    ASSERT_EQ(transcript.entries.size(), 2);
    EXPECT_EQ(transcript.entries[1].text, QStringLiteral("from the call"));
    EXPECT_EQ(transcript.entries[1].speaker, TranscriptSpeaker::others);
    // An entry's time is the start of its chunk, not of the first word: the call became audible at
    // 7 s, but its chunk begins at 6 s.
    EXPECT_DOUBLE_EQ(transcript.entries[1].time, 6.0);
}

TEST(MeetingRecorderTest, TheTranscriptIsInTimeOrderWhateverOrderTheChunksFinished)
{
    // No texts are scripted here, so speaker and time tell the two entries apart. The live list
    // keeps the order of arrival, and the completed transcript is sorted by time.
    RecorderRig rig;
    rig.startRecording();
    rig.seconds(6, 0.0f, 0.3f); // the quiet microphone is cut and dropped at 6 s
    rig.seconds(2, 0.3f, 0.3f);
    rig.seconds(2, 0.0f, 0.3f);
    rig.recorder.stop(); // the microphone's chunk (from 6 s) goes in first, the system's (from 0 s) next
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    ASSERT_EQ(rig.recorder.entries().size(), 2);
    EXPECT_EQ(rig.recorder.entries()[0].speaker, TranscriptSpeaker::you) << "the live list is in finishing order";
    const QList<TranscriptEntry>& sorted = rig.recorder.completedTranscript()->entries;
    EXPECT_EQ(sorted[0].speaker, TranscriptSpeaker::others);
    EXPECT_DOUBLE_EQ(sorted[0].time, 0.0);
    EXPECT_EQ(sorted[1].speaker, TranscriptSpeaker::you);
    EXPECT_DOUBLE_EQ(sorted[1].time, 6.0);
}

TEST(MeetingRecorderTest, LateResultsOfADiscardedRunChangeNothingOfTheNextOne)
{
    RecorderRig rig;
    rig.script->texts = {QStringLiteral("old meeting words"), QStringLiteral("new meeting words")};
    rig.startRecording();
    rig.seconds(2, 0.3f);
    rig.script->closeGate();
    rig.recorder.pause(); // the chunk goes to the recogniser and is held there
    // Waiting until the chunk is really held matters: discard has to come while the recogniser is
    // working on it, so that its result arrives during the next run.
    ASSERT_TRUE(rig.script->waitForHeld(1));
    rig.recorder.discard();
    // Discard resets the count at once, although the recogniser still holds the old chunk.
    EXPECT_EQ(rig.recorder.pendingChunks(), 0);
    // The title is set after the discard, which would have cleared it.
    rig.recorder.setTitle(QStringLiteral("Second"));
    rig.startRecording();
    rig.seconds(1, 0.3f);
    rig.recorder.stop(); // its chunk waits behind the held one in the recogniser
    EXPECT_EQ(rig.kind(), Kind::finishing);
    // One, not two: the old chunk still occupies the recogniser but belongs to no current run.
    EXPECT_EQ(rig.recorder.pendingChunks(), 1);
    rig.script->openGate();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    // One more pass after idle gives the old result its chance to arrive before the entries are
    // counted.
    rig.drain();
    ASSERT_TRUE(rig.recorder.completedTranscript().has_value());
    const MeetingTranscript& transcript = *rig.recorder.completedTranscript();
    EXPECT_EQ(transcript.title, QStringLiteral("Second"));
    ASSERT_EQ(transcript.entries.size(), 1);
    EXPECT_EQ(transcript.entries[0].text, QStringLiteral("new meeting words"));
    EXPECT_EQ(rig.recorder.entries().size(), 1);
    EXPECT_EQ(rig.recorder.pendingChunks(), 0);
    // The new chunk waited for the old one instead of entering the recogniser beside it.
    EXPECT_EQ(rig.script->mostAtOnce.load(), 1);
}

TEST(MeetingRecorderTest, AStartWaitingForTheEngineWhenDiscardedNeverStartsCapture)
{
    RecorderRig rig;
    *rig.loadGateOpen = false;
    rig.recorder.start();
    EXPECT_EQ(rig.kind(), Kind::starting);
    rig.recorder.discard();
    // Lets the held load finish after the discard. Its answer must not start the sources, yet the
    // engine it brought is kept.
    rig.drain();
    EXPECT_EQ(rig.kind(), Kind::idle);
    EXPECT_FALSE(rig.microphone->isRunning());
    EXPECT_FALSE(rig.systemAudio->isRunning());
    EXPECT_TRUE(rig.recorder.isSpeechEngineLoaded()) << "the engine is kept for the next run";
    rig.startRecording();
    EXPECT_EQ(rig.loads->load(), 1) << "a second start reuses the loaded engine";
}

TEST(MeetingRecorderTest, AFileAndARecordingNeverShareTheRecogniserAndTheOldFileLandsNowhere)
{
    RecorderRig rig;
    rig.script->texts = {QStringLiteral("from the old file"), QStringLiteral("live words")};
    rig.script->closeGate();
    rig.recorder.transcribeFile(QStringLiteral("/recordings/old.wav"));
    // The old file has to be inside the recogniser, with the first scripted text, before it is
    // discarded. The live chunk then has to wait its turn.
    ASSERT_TRUE(rig.heldInRecogniser(1));
    rig.recorder.discard();
    rig.startRecording();
    rig.seconds(1, 0.3f);
    rig.recorder.stop();
    rig.script->openGate();
    // Checking for the transcript as well as idle makes sure the recording's own result is there
    // before it is read below.
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle && rig.recorder.completedTranscript(); }));
    rig.drain();
    EXPECT_EQ(rig.script->mostAtOnce.load(), 1);
    EXPECT_FALSE(rig.recorder.completedTranscript()->sourceFileName.has_value()) << "the old file's result was dropped";
    ASSERT_EQ(rig.recorder.entries().size(), 1);
    EXPECT_NE(rig.recorder.entries()[0].text, QStringLiteral("from the old file"));
}

TEST(MeetingRecorderTest, PausingStopsListeningAndTimeSpentPausedDoesNotCount)
{
    RecorderRig rig;
    rig.startRecording();
    // Three seconds of speech, well short of a cut by quiet, so it is the pause that sends this
    // chunk off.
    rig.seconds(3, 0.3f);
    rig.recorder.pause();
    EXPECT_EQ(rig.recorder.pendingChunks(), 1) << "the chunk cut at the pause is transcribed";
    rig.seconds(40, 0.3f); // spoken while paused: dropped, and no tick work
    EXPECT_DOUBLE_EQ(rig.recorder.elapsed(), 3.0);
    EXPECT_EQ(rig.recorder.microphoneLevel(), 1.0f) << "the meters keep their last values while paused";
    rig.recorder.resume();
    rig.seconds(1, 0.0f);
    // 3 s before the pause and 1 s after it; the 40 s between add nothing.
    EXPECT_DOUBLE_EQ(rig.recorder.elapsed(), 4.0);
    ASSERT_TRUE(rig.settle([&] { return rig.recorder.pendingChunks() == 0; }));
    rig.recorder.stop();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    std::lock_guard lock(rig.script->mutex);
    // 48000 samples are the 3 s before the pause at 16000 a second. The quiet second after
    // resuming is dropped at stop, so there is no second call.
    EXPECT_EQ(rig.script->sampleCounts, (std::vector<size_t>{48000})) << "nothing of the pause reached the recogniser";
}

TEST(MeetingRecorderTest, StopWhilePausedCutsWhatIsPendingWithTheDurationAtThePause)
{
    RecorderRig rig;
    rig.startRecording();
    rig.seconds(2, 0.0f);
    rig.recorder.pause();
    // A minute passes on the clock during the pause. The duration must stay at the 2 s heard
    // before it, so it cannot be taken from the clock at stop.
    rig.clock = rig.clock.addSecs(60);
    rig.recorder.stop();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    EXPECT_DOUBLE_EQ(rig.recorder.completedTranscript()->duration, 2.0);
    // The pending 2 s are silence, so stop finds nothing worth transcribing and still completes a
    // transcript, with no entries.
    EXPECT_TRUE(rig.recorder.completedTranscript()->entries.isEmpty());
}

TEST(MeetingRecorderTest, StartFailuresLeaveNothingCapturing)
{
    struct Case {
        const char* name;
        // Prepares the failure on the rig that the loop creates afresh for each case.
        std::function<void(RecorderRig&)> arrange;
        QString message;
    };
    const std::vector<Case> cases = {
        {"no model on disk", [](RecorderRig& rig) { rig.modelOnDisk = false; },
         QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice first.")},
        {"the microphone cannot start", [](RecorderRig& rig) { rig.microphone->failStart = true; },
         QStringLiteral("No microphone was found.")},
        {"the system audio cannot start", [](RecorderRig& rig) { rig.systemAudio->failStart = true; },
         QStringLiteral("No microphone was found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.recorder.setTitle(QStringLiteral("Weekly"));
        c.arrange(rig);
        rig.recorder.start();
        // The engine of a new rig is not loaded yet, so a source's failure can come after start()
        // has returned.
        ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::failed; }));
        EXPECT_EQ(rig.recorder.state().message, c.message);
        // Both sources are checked in every case: if one fails, the other must not be left
        // running.
        EXPECT_FALSE(rig.microphone->isRunning());
        EXPECT_FALSE(rig.systemAudio->isRunning());
        EXPECT_EQ(rig.recorder.title(), QStringLiteral("Weekly")) << "a typed title stays";
    }
}

TEST(MeetingRecorderTest, DiscardClearsTheTranscriptTitleAndMeters)
{
    RecorderRig rig;
    rig.startRecording();
    rig.seconds(1, 0.3f, 0.3f);
    EXPECT_EQ(rig.recorder.systemLevel(), 1.0f);
    rig.recorder.stop();
    // The run has to complete first, so that discard has a finished transcript to clear in
    // addition to the title and meters.
    ASSERT_TRUE(rig.settle([&] { return rig.recorder.completedTranscript().has_value(); }));
    rig.recorder.discard();
    EXPECT_EQ(rig.kind(), Kind::idle);
    EXPECT_FALSE(rig.recorder.completedTranscript().has_value());
    EXPECT_TRUE(rig.recorder.entries().isEmpty());
    EXPECT_TRUE(rig.recorder.title().isEmpty());
    EXPECT_EQ(rig.recorder.microphoneLevel(), 0.0f);
    EXPECT_EQ(rig.recorder.systemLevel(), 0.0f);
}

TEST(MeetingRecorderTest, AFileBecomesATranscriptWithProgressAndUnknownSpeakers)
{
    RecorderRig rig;
    std::vector<double> progress;
    QObject::connect(&rig.recorder, &MeetingRecorder::stateChanged, [&] {
        // The signal also announces other states, such as the final idle, whose progress is not
        // part of the report.
        if (rig.kind() == Kind::transcribingFile)
            progress.push_back(rig.recorder.state().progress);
    });
    rig.script->texts = {QStringLiteral("what the file said")};
    rig.recorder.transcribeFile(QStringLiteral("/recordings/team sync.m4a"));
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    const MeetingTranscript& transcript = *rig.recorder.completedTranscript();
    // The title is the file name without its extension, while sourceFileName keeps it.
    EXPECT_EQ(transcript.title, QStringLiteral("team sync"));
    EXPECT_EQ(transcript.sourceFileName, QStringLiteral("team sync.m4a"));
    EXPECT_DOUBLE_EQ(transcript.duration, 2.0);
    ASSERT_EQ(transcript.entries.size(), 1);
    // A file does not tell the user's voice from the others', unlike a live run with its two
    // sources.
    EXPECT_EQ(transcript.entries[0].speaker, TranscriptSpeaker::unknown);
    EXPECT_EQ(rig.recorder.entries().size(), 1);
    EXPECT_EQ(progress.front(), 0.0);
    for (const double value : progress)
        EXPECT_TRUE(value >= 0 && value <= 1) << value;
    rig.drain();
    EXPECT_EQ(rig.kind(), Kind::idle) << "a progress report arriving after the end is ignored";

    rig.recorder.discard();
    rig.recorder.setTitle(QStringLiteral("Typed"));
    // The model disappears from disk while this rig's engine is already loaded. The second rig has
    // no engine, so the same call fails there at once, before the event loop runs.
    rig.modelOnDisk = false;
    RecorderRig noModel;
    noModel.modelOnDisk = false;
    noModel.recorder.transcribeFile(QStringLiteral("/recordings/a.wav"));
    EXPECT_EQ(noModel.recorder.state(),
              MeetingRecorderState::failed(QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice first.")));
    rig.recorder.transcribeFile(QStringLiteral("/recordings/b.wav"));
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    // The typed title takes precedence over the file name "b", and the missing model no longer
    // matters.
    EXPECT_EQ(rig.recorder.completedTranscript()->title, QStringLiteral("Typed")) << "the engine was loaded already";
}

TEST(MeetingRecorderTest, DiscardCancelsAFileBeingRead)
{
    RecorderRig rig;
    *rig.fileGateOpen = false;
    rig.recorder.transcribeFile(QStringLiteral("/recordings/long.wav"));
    // The read must have begun before the discard, so that this covers stopping a read under way
    // and not one still waiting to start.
    ASSERT_TRUE(rig.settle([&] { return rig.fileReads->load() == 1; }));
    rig.recorder.discard();
    rig.drain();
    EXPECT_EQ(rig.kind(), Kind::idle);
    EXPECT_FALSE(rig.recorder.completedTranscript().has_value());
    std::lock_guard lock(rig.script->mutex);
    EXPECT_TRUE(rig.script->sampleCounts.empty()) << "a cancelled file never reaches the recogniser";
}

// The recorder window can close while the engine still loads: its answer then reaches nobody.
TEST(MeetingRecorderTest, ARecorderDestroyedWhileTheEngineLoadsIsNeverCalledBack)
{
    RecorderRig rig;
    *rig.loadGateOpen = false;
    // A recorder of its own, next to the one inside the rig, can be destroyed alone while the
    // rig's gate and load counter live on.
    auto recorder = std::make_unique<MeetingRecorder>(rig.environment());
    recorder->start();
    EXPECT_EQ(recorder->state().kind, Kind::starting);
    // The load is still held at this point. Opening the gate afterwards makes its answer come due
    // when the recorder no longer exists.
    recorder.reset();
    *rig.loadGateOpen = true;
    EXPECT_TRUE(test::processEventsUntil([&] { return rig.loads->load() == 1; }));
    // A few more turns of the loop for a late delivery to show itself.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
}

} // namespace
} // namespace pellora
