// What the recorder window shows in each situation of the recorder.
#include "meeting/MeetingRecorderDisplay.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Display = MeetingRecorderDisplay;
using Kind = MeetingRecorderState::Kind;

// Checks the mapping from a recorder situation to what the window shows, with no recorder or
// window involved. Each test fills a Situation, passes it to Display::of() and compares the fields
// of the Display it returns, or calls one of the static text functions. The helper here supplies a
// ready model and leaves the remaining fields at their defaults, and the tests change just the
// fields they are about.
Display::Situation situation(MeetingRecorderState state, bool completed = false)
{
    Display::Situation s;
    s.state = std::move(state);
    s.hasCompletedTranscript = completed;
    s.isModelReady = true;
    return s;
}

TEST(MeetingRecorderDisplayTest, AreasStatusAndControlsPerSituation)
{
    // One expected display per situation. The four control values are discard, pause, stop and
    // resume, in that order.
    struct Row {
        const char* name;
        Display::Situation situation;
        Display::Area area;
        QString header;
        bool titleEditable;
        bool discard, pause, stop, resume;
        QString emptyText;
    };
    const QString listening = QStringLiteral("Listening\u2026 the transcript appears here a few seconds after people speak.");
    const QString paused = QStringLiteral("Paused.");
    // The control values and the empty-list text are filled in whichever area is shown, so idle
    // has stop enabled and "Paused." as its text even though the start area is up. Pause is
    // enabled in recording alone, and resume shows in paused alone. Starting locks the title, and
    // finishing turns off all four controls.
    const std::vector<Row> rows = {
        {"review after stop", situation(MeetingRecorderState::idle(), true), Display::Area::review, {}, true, true, false, true,
         false, QStringLiteral("No speech was recognised in this recording.")},
        {"idle", situation(MeetingRecorderState::idle()), Display::Area::start, {}, true, true, false, true, false, paused},
        {"failed", situation(MeetingRecorderState::failed(QStringLiteral("x"))), Display::Area::start, {}, true, true, false,
         true, false, paused},
        {"starting", situation(MeetingRecorderState::of(Kind::starting)), Display::Area::live, QStringLiteral("Starting\u2026"),
         false, true, false, false, false, paused},
        {"recording", situation(MeetingRecorderState::of(Kind::recording)), Display::Area::live, QStringLiteral("Recording"), true,
         true, true, true, false, listening},
        {"paused", situation(MeetingRecorderState::of(Kind::paused)), Display::Area::live, QStringLiteral("Paused"), true, true,
         false, true, true, paused},
        {"finishing", situation(MeetingRecorderState::of(Kind::finishing)), Display::Area::live,
         QStringLiteral("Finishing transcript\u2026"), true, false, false, false, false, paused},
        {"file", situation(MeetingRecorderState::transcribingFile(0.427)), Display::Area::fileTranscription, {}, true, true, false,
         true, false, paused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Display display = Display::of(row.situation);
        EXPECT_EQ(display.area, row.area);
        EXPECT_EQ(display.headerText, row.header);
        EXPECT_EQ(display.titleEditable, row.titleEditable);
        EXPECT_EQ(display.discardEnabled, row.discard);
        EXPECT_EQ(display.pauseEnabled, row.pause);
        EXPECT_EQ(display.stopEnabled, row.stop);
        EXPECT_EQ(display.showsResume, row.resume);
        EXPECT_EQ(display.emptyListText, row.emptyText);
    }
}

TEST(MeetingRecorderDisplayTest, TheStartViewsNoticesAndButtons)
{
    // Both the model and the sound server are missing. There is room for one warning, and the
    // missing model wins because it blocks recording and file transcription alike.
    Display::Situation noModel = situation(MeetingRecorderState::idle());
    noModel.isModelReady = false;
    noModel.soundServerAvailable = false;
    Display display = Display::of(noModel);
    EXPECT_EQ(display.warning, QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice before recording."));
    EXPECT_FALSE(display.startEnabled);
    EXPECT_FALSE(display.transcribeEnabled);

    // With the model ready, the sound server's absence becomes the warning and blocks recording
    // alone.
    Display::Situation noServer = situation(MeetingRecorderState::idle());
    noServer.soundServerAvailable = false;
    display = Display::of(noServer);
    EXPECT_EQ(display.warning, QStringLiteral("Recording calls needs a running sound server (PulseAudio or PipeWire)."));
    EXPECT_FALSE(display.startEnabled);
    EXPECT_TRUE(display.transcribeEnabled) << "files need no sound server";

    // A failure and an earlier saved note can show together. The failure's message is passed
    // through unchanged, and neither notice disables the two buttons.
    Display::Situation failed = situation(MeetingRecorderState::failed(QStringLiteral("That file has no audio.")));
    failed.savedNoteTitle = QStringLiteral("Standup");
    display = Display::of(failed);
    EXPECT_EQ(display.failureNotice, QStringLiteral("That file has no audio."));
    EXPECT_EQ(display.failureNoticeName, QStringLiteral("Recording failed"));
    EXPECT_EQ(display.savedNotice, QStringLiteral("Saved \u201CStandup\u201D to your notes"));
    EXPECT_FALSE(display.warning.has_value());
    EXPECT_TRUE(display.startEnabled);
    EXPECT_TRUE(display.transcribeEnabled);

    // A note the store has not written yet is not called saved: the store's sentence shows.
    Display::Situation notWritten = situation(MeetingRecorderState::idle());
    // Both fields are set, and the unwritten one wins: its sentence takes the failure notice under
    // its own name, although the recorder itself is idle, and the saved notice stays away.
    notWritten.savedNoteTitle = QStringLiteral("Standup");
    notWritten.savedNoteNotWritten = QStringLiteral("Your changes couldn’t be saved because the disk is full. "
                                                    "They’re kept and will be saved as soon as there is room.");
    display = Display::of(notWritten);
    EXPECT_EQ(display.failureNotice, notWritten.savedNoteNotWritten);
    EXPECT_EQ(display.failureNoticeName, QStringLiteral("Saving failed"));
    EXPECT_FALSE(display.savedNotice.has_value());
}

TEST(MeetingRecorderDisplayTest, NumbersAsShown)
{
    // Percentages are cut, not rounded: 0.427 gives 42 and 0.999 gives 99, so 100% appears when
    // the work is really complete.
    for (const auto& [progress, text] : std::vector<std::pair<double, QString>>{
             {0.427, QStringLiteral("Transcribing recording\u2026 42%")},
             {0.999, QStringLiteral("Transcribing recording\u2026 99%")},
             {1.0, QStringLiteral("Transcribing recording\u2026 100%")}})
        EXPECT_EQ(Display::of(situation(MeetingRecorderState::transcribingFile(progress))).progressText, text);
    // The fraction of a second is dropped, so 65.9 s reads 1:05.
    EXPECT_EQ(Display::elapsedTimeText(65.9), QStringLiteral("1:05"));
    // Minutes run on past 60 with no hour field: 3725 s is 62 minutes and 5 seconds. The minutes
    // note writes the same length as 1:02:05.
    EXPECT_EQ(Display::elapsedTimeText(3725), QStringLiteral("62:05"));
    // 0.95f is stored slightly below 0.95. Widened to double, multiplied by 100 and cut, it would
    // read 94, so this value catches a change in how the number is converted.
    EXPECT_EQ(Display::levelValueText(0.95f), QStringLiteral("95 percent"));
    Display::Situation review = situation(MeetingRecorderState::idle(), true);
    review.entryCount = 1;
    EXPECT_EQ(Display::of(review).passageCount, QStringLiteral("1 passages"));
    Display::Situation finishing = situation(MeetingRecorderState::of(Kind::finishing));
    // Finishing alone does not show the transcribing sign. It depends on chunks still pending, as
    // the same situation with two of them shows.
    EXPECT_FALSE(Display::of(finishing).showsTranscribing);
    finishing.pendingChunks = 2;
    EXPECT_TRUE(Display::of(finishing).showsTranscribing);
    Display::Situation recording = situation(MeetingRecorderState::of(Kind::recording));
    recording.elapsed = 75;
    EXPECT_EQ(Display::of(recording).elapsedText, QStringLiteral("1:15"));
}

} // namespace
} // namespace pellora
