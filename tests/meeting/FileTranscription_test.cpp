// File transcription through the real FFmpeg reader, on media made at test time.
#include "RecorderRig.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = MeetingRecorderState::Kind;

// Runs real media files from a temporary folder through a MeetingRecorder and checks the resulting
// state and transcript. SetUp copies the rig's environment and empties loadAudioFile, so the
// recorder reads with its own reader while recognition stays scripted by the rig. transcribe()
// starts a file and runs the event loop until the state leaves transcribingFile, so the tests see
// a finished result. The recorder is declared last and is therefore destroyed before the rig and
// the folder it uses.
class FileTranscriptionTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    test::RecorderRig rig;
    std::unique_ptr<MeetingRecorder> recorder;

    void SetUp() override
    {
        MeetingRecorder::Environment environment = rig.environment();
        environment.loadAudioFile = {};
        recorder = std::make_unique<MeetingRecorder>(environment);
    }
    MeetingRecorderState transcribe(const QString& name)
    {
        recorder->transcribeFile(folder.filePath(name));
        EXPECT_TRUE(rig.settle([&] { return recorder->state().kind != Kind::transcribingFile; }));
        return recorder->state();
    }
};

TEST_F(FileTranscriptionTest, AWavAndAVideoWithSoundBecomeTranscripts)
{
    ASSERT_TRUE(test::writeToneWav(folder.filePath(QStringLiteral("standup.wav")), 48000, 1, 3.0));
    ASSERT_TRUE(test::writeTestVideo(folder.filePath(QStringLiteral("demo.mp4")), 2.0, true));
    EXPECT_EQ(transcribe(QStringLiteral("standup.wav")), MeetingRecorderState::idle());
    ASSERT_TRUE(recorder->completedTranscript().has_value());
    EXPECT_EQ(recorder->completedTranscript()->title, QStringLiteral("standup"));
    EXPECT_NEAR(recorder->completedTranscript()->duration, 3.0, 0.01);
    // The second file starts with the first transcript still in place, which it has to replace
    // without a discard in between.
    EXPECT_EQ(transcribe(QStringLiteral("demo.mp4")), MeetingRecorderState::idle());
    EXPECT_EQ(recorder->completedTranscript()->sourceFileName, QStringLiteral("demo.mp4"));
    EXPECT_NEAR(recorder->completedTranscript()->duration, 2.0, 0.1);
    std::lock_guard lock(rig.script->mutex);
    // One recogniser call per file: 3 s and 2 s of sound each go in whole.
    EXPECT_EQ(rig.script->sampleCounts.size(), 2u);
}

TEST_F(FileTranscriptionTest, AVideoWithoutSoundOrAPlaylistFailsWithASentence)
{
    ASSERT_TRUE(test::writeTestVideo(folder.filePath(QStringLiteral("screen.mp4")), 1.0, false));
    EXPECT_EQ(transcribe(QStringLiteral("screen.mp4")), MeetingRecorderState::failed(QStringLiteral("That file has no audio.")));
    {
        // The inner block closes the file, so its text is on disk before the recorder opens it.
        QFile playlist(folder.filePath(QStringLiteral("call.m3u")));
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write("#EXTM3U\nhttp://127.0.0.1:9/call.mp3\n");
    }
    EXPECT_EQ(transcribe(QStringLiteral("call.m3u")),
              MeetingRecorderState::failed(QStringLiteral("That file is a playlist. Choose the audio or video file itself.")));
    EXPECT_FALSE(recorder->completedTranscript().has_value());
    std::lock_guard lock(rig.script->mutex);
    EXPECT_TRUE(rig.script->sampleCounts.empty());
}

} // namespace
} // namespace pellora
