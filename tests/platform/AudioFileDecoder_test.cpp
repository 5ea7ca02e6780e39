// Reading audio and movie files made at test time into 16 kHz mono samples, and refusing what
// is not one local media file.
#include "platform/AudioFileDecoder.h"
#include "support/LoadedLibraries.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

// Runs decodeAudioFile on real files: a test makes its media in a temporary folder, decodes them
// and checks the sample count, the loudness or the kind of AudioFileFailure thrown. The folder and
// the unset cancel flag are members, so each test gets fresh ones, and the files go with the
// fixture. Refusals are caught by failureOf, or in the test itself where it also watches progress
// or passes its own flag or limit. The last test needs no fixture and checks when FFmpeg is
// loaded.
class AudioFileDecoderTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::atomic<bool> notCancelled = false;

    QString path(const QString& name) const { return folder.filePath(name); }
    // Returns void because ASSERT_TRUE needs a void function; a failed open ends this helper, not
    // the test that called it. The QFile closes on leaving, so the bytes are written out before
    // the decoder opens the path.
    void writeText(const QString& name, const QByteArray& text) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Turns the expected exception into a value to compare. If nothing is thrown, ADD_FAILURE
    // fails the test but lets it go on, and the unreadable failure returned is only a filler: it
    // may match a case's kind, but the test has failed by then.
    AudioFileFailure failureOf(const QString& name)
    {
        try {
            decodeAudioFile(path(name), {}, notCancelled);
        } catch (const AudioFileFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "decoded " << name.toStdString();
        return AudioFileFailure(AudioFileFailure::Kind::unreadable, {});
    }
};

// Root mean square, used as loudness: {0.5, -0.5} sums to 0.5, averages 0.25 and gives 0.5. An
// empty vector gives 0 instead of dividing zero by zero.
float rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0f : float(std::sqrt(sum / double(samples.size())));
}

TEST_F(AudioFileDecoderTest, AStereoWavIsResampledTo16kMono)
{
    ASSERT_TRUE(test::writeToneWav(path(QStringLiteral("meeting.wav")), 44100, 2, 2.0));
    std::vector<double> progress;
    const std::vector<float> samples =
        decodeAudioFile(path(QStringLiteral("meeting.wav")), [&](double f) { progress.push_back(f); }, notCancelled);
    // Two seconds at 16,000 a second; the slack of 64 samples is 4 ms.
    EXPECT_NEAR(double(samples.size()), 32000, 64);
    // A sine peaking at 12,000 has an RMS of about 0.259. Adding the two channels without halving
    // would give about 0.518, far outside the 0.02 allowed.
    EXPECT_NEAR(rms(samples), 12000.0 / 32768 / std::sqrt(2.0), 0.02) << "the tone, not silence and not doubled";
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(AudioFileDecoderTest, AVideoIsReadThroughItsSoundTrack)
{
    ASSERT_TRUE(test::writeTestVideo(path(QStringLiteral("call.mp4")), 2.0, true)) << "ffmpeg could not make the video";
    const std::vector<float> samples = decodeAudioFile(path(QStringLiteral("call.mp4")), {}, notCancelled);
    // The slack is a tenth of a second, wider than for the WAV.
    EXPECT_NEAR(double(samples.size()), 32000, 1600);
    EXPECT_NEAR(rms(samples), 0.125 / std::sqrt(2.0), 0.01) << "ffmpeg's sine source plays at 1/8";
}

TEST_F(AudioFileDecoderTest, WhatIsNotOneLocalMediaFileIsRefusedInTheUsersWords)
{
    ASSERT_TRUE(test::writeTestVideo(path(QStringLiteral("silent.mp4")), 1.0, false));
    writeText(QStringLiteral("list.m3u8"), "#EXTM3U\n#EXTINF:2,\nhttp://127.0.0.1:9/segment.wav\n");
    // The entry names a file that exists beside the list, so the refusal can't be put down to a
    // missing target.
    writeText(QStringLiteral("list.ffconcat"), "ffconcat version 1.0\nfile 'silent.mp4'\n");
    writeText(QStringLiteral("notes.wav"), "These are meeting notes, not sound.\n");
    struct Case {
        QString name;
        AudioFileFailure::Kind kind;
        QString message; // empty: any sentence
    };
    const std::vector<Case> cases = {
        {QStringLiteral("silent.mp4"), AudioFileFailure::Kind::noAudio, QStringLiteral("That file has no audio.")},
        {QStringLiteral("list.m3u8"), AudioFileFailure::Kind::refused,
         QStringLiteral("That file is a playlist. Choose the audio or video file itself.")},
        {QStringLiteral("list.ffconcat"), AudioFileFailure::Kind::refused, {}},
        {QStringLiteral("notes.wav"), AudioFileFailure::Kind::unreadable, {}},
        {QStringLiteral("missing.wav"), AudioFileFailure::Kind::unreadable, QStringLiteral("That file couldn't be found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const AudioFileFailure failure = failureOf(c.name);
        EXPECT_EQ(failure.kind(), c.kind);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(failure.localizedDescription(), c.message);
        }
        EXPECT_FALSE(failure.localizedDescription().isEmpty());
    }
    // Only the start is compared; the reason inside the parentheses is left open.
    EXPECT_TRUE(failureOf(QStringLiteral("notes.wav")).localizedDescription().startsWith(
        QStringLiteral("That file couldn't be read as audio or video (")));
}

TEST_F(AudioFileDecoderTest, AFileThatSaysItIsTooLongIsRefusedBeforeAnythingIsDecoded)
{
    // 60 kB declaring 8 h 20 min at 1 Hz (decoded, each second would make 16,000 samples), and
    // 200 kB of seven hours' silence.
    ASSERT_TRUE(test::writePcm16Wav(path(QStringLiteral("one-hertz.wav")), std::vector<int16_t>(30'000, 0), 1, 1));
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("anullsrc=r=100:cl=mono"), QStringLiteral("-t"), QStringLiteral("25200"),
                                 QStringLiteral("-c:a"), QStringLiteral("flac"), path(QStringLiteral("silence.flac"))}));
    // No limit is passed, so the decoder's default applies. Six hours are 21,600 s, and these
    // files declare 30,000 s and 25,200 s. Decoding the first would make 480 million floats, about
    // 1.9 GB, so the refusal has to come from the declared length.
    for (const QString& name : {QStringLiteral("one-hertz.wav"), QStringLiteral("silence.flac")}) {
        SCOPED_TRACE(name.toStdString());
        std::vector<double> progress;
        try {
            decodeAudioFile(path(name), [&](double f) { progress.push_back(f); }, notCancelled);
            ADD_FAILURE() << "decoded";
        } catch (const AudioFileFailure& failure) {
            EXPECT_EQ(failure.kind(), AudioFileFailure::Kind::tooLong);
            EXPECT_EQ(failure.localizedDescription(), QStringLiteral("Recordings longer than 6 hours can't be transcribed."));
        }
        EXPECT_TRUE(progress.empty()) << "decoding began";
    }
}

TEST_F(AudioFileDecoderTest, DecodingStopsAtTheLimitWhenTheHeaderUnderstatesTheLength)
{
    // A second at 320 kbit/s, then two minutes at 32: the length is guessed from the first
    // frames' rate (about 16 s), the sound goes on for 121.
    const QStringList encode{QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                             QStringLiteral("-write_xing"), QStringLiteral("0"), QStringLiteral("-id3v2_version"),
                             QStringLiteral("0"), QStringLiteral("-b:a")};
    const auto sine = [](int seconds) {
        return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=300:sample_rate=44100:duration=%1").arg(seconds)};
    };
    ASSERT_TRUE(test::runFfmpeg(sine(1) + encode + QStringList{QStringLiteral("320k"), path(QStringLiteral("a.mp3"))}));
    ASSERT_TRUE(test::runFfmpeg(sine(120) + encode + QStringList{QStringLiteral("32k"), path(QStringLiteral("b.mp3"))}));
    QFile joined(path(QStringLiteral("understated.mp3")));
    ASSERT_TRUE(joined.open(QIODevice::WriteOnly));
    for (const QString& part : {QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}) {
        QFile file(path(part));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        joined.write(file.readAll());
    }
    // Writes out what QFile still buffers; without this the decoder could meet a file cut short.
    joined.close();

    // Lies between the guessed length and the real one, so only a check made during decoding can
    // refuse the file.
    const double limit = 30;
    bool decodingBegan = false;
    try {
        decodeAudioFile(path(QStringLiteral("understated.mp3")), [&](double) { decodingBegan = true; }, notCancelled, limit);
        ADD_FAILURE() << "decoded past the limit";
    } catch (const AudioFileFailure& failure) {
        EXPECT_EQ(failure.kind(), AudioFileFailure::Kind::tooLong);
    }
    EXPECT_TRUE(decodingBegan) << "the header's guess is under the limit";
    // The same file within a longer limit is read whole.
    const std::vector<float> samples = decodeAudioFile(path(QStringLiteral("understated.mp3")), {}, notCancelled, 200);
    EXPECT_NEAR(double(samples.size()) / 16000, 121, 1);
}

TEST_F(AudioFileDecoderTest, AFileAtAVeryLowRateIsResampledInPieces)
{
    // Each sample of a 1 Hz file is a second of output: 64 of them make 1,024,000.
    std::vector<int16_t> steps;
    for (int i = 0; i < 64; ++i)
        steps.push_back(i % 2 == 0 ? 8000 : -8000);
    ASSERT_TRUE(test::writePcm16Wav(path(QStringLiteral("slow.wav")), steps, 1, 1));
    const std::vector<float> samples = decodeAudioFile(path(QStringLiteral("slow.wav")), {}, notCancelled);
    // The slack is one second of output, which is one input sample.
    EXPECT_NEAR(double(samples.size()), 64 * 16000, 16000);
    // Steps of 8,000 / 32768 are about 0.244, so 0.05 leaves room for what resampling does to
    // their shape.
    EXPECT_GT(rms(samples), 0.05f) << "the sound, not silence";
}

TEST_F(AudioFileDecoderTest, ACancelledReadStops)
{
    ASSERT_TRUE(test::writeToneWav(path(QStringLiteral("long.wav")), 16000, 1, 5.0));
    // Set before the call, so the outcome doesn't depend on timing or a second thread.
    std::atomic<bool> cancelled = true;
    try {
        decodeAudioFile(path(QStringLiteral("long.wav")), {}, cancelled);
        FAIL() << "a cancelled read gave samples";
    } catch (const AudioFileFailure& failure) {
        EXPECT_EQ(failure.kind(), AudioFileFailure::Kind::cancelled);
    }
}

// FFmpeg and the seventy-odd libraries it brings are loaded the first time a file is read or
// its kinds are asked for, not when a program using the decoder (the app) starts.
// Looked at before main(), once the loader has mapped every library this program links.
const bool ffmpegLoadedAtStart = test::isLoaded("libavformat");

// Uses the value saved before main(), because a test run earlier in the same process may already
// have loaded FFmpeg by decoding a file.
TEST(AudioFileDecoderModule, FFmpegIsLoadedOnFirstUseOnly)
{
    EXPECT_FALSE(ffmpegLoadedAtStart) << "a program linking the decoder loads FFmpeg at its start";
    const QStringList extensions = decodableFileExtensions();
    EXPECT_TRUE(extensions.contains(QStringLiteral("wav")));
    EXPECT_TRUE(extensions.contains(QStringLiteral("mp3")));
    EXPECT_TRUE(test::isLoaded("libavformat")) << "the kinds come from FFmpeg";
}

} // namespace
} // namespace pellora
