// How a source's audio is cut into speech chunks: the pause, forced and final cuts, the speech
// threshold, start times and the level meter.
#include "meeting/AudioChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace pellora {
namespace {

// Half a second at the 16000 samples per second that the expected counts use.
constexpr size_t kHalfSecond = 8000;

// A constant signal has an RMS equal to its level, so a test can set the loudness exactly.
std::vector<float> block(float level, size_t count = kHalfSecond)
{
    return std::vector<float>(count, level);
}

struct CutCase {
    const char* name;
    std::function<float(double second)> level; // the block level from this second on
    double cutAt;                              // pending seconds at the first cut (0: none by 30 s)
    bool hasSpeech;
};

// Feeds half-second blocks and asks for a cut after each, as the tick does.
TEST(AudioChannelTest, CutsAtAPauseAtTwentyFiveSecondsOrNotAtAll)
{
    // The 7 s case shows the tick at work: at 7.5 s the quiet has lasted 0.5 s, too short for a
    // pause, and at 8.0 s it has lasted 1.0 s. In the last case every third block is quiet, so a
    // pause never exceeds 0.5 s.
    const std::vector<CutCase> cases = {
        {"silence is cut and dropped at 6 s", [](double) { return 0.0f; }, 6.0, false},
        {"a quiet hum at exactly the threshold is no speech", [](double) { return 0.01f; }, 6.0, false},
        {"unbroken speech is cut at 25 s", [](double) { return 0.3f; }, 25.0, true},
        {"7 s of speech and 0.8 s of quiet: cut at the next tick", [](double s) { return s < 7 ? 0.3f : 0.0f; }, 8.0, true},
        {"speech then quiet before 6 s waits for 6 s", [](double s) { return s < 2 ? 0.3f : 0.0f; }, 6.0, true},
        {"one loud block makes the whole chunk speech", [](double s) { return s == 3.0 ? 0.02f : 0.0f; }, 6.0, true},
        {"quiet shorter than 0.8 s never cuts before 25 s",
         [](double s) { return int(s * 2) % 3 == 2 ? 0.0f : 0.3f; }, 25.0, true},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioChannel channel(TranscriptSpeaker::you);
        std::optional<SpeechChunk> chunk;
        double fed = 0;
        while (!chunk && fed < 30) {
            // The level function gets the block's start time. Steps of 0.5 are exact in a double,
            // so the comparison with 3.0 in the table is reliable.
            channel.append(block(c.level(fed)));
            fed += 0.5;
            // The time fed so far also serves as the recording clock.
            chunk = channel.cut(false, fed);
        }
        ASSERT_TRUE(chunk.has_value());
        EXPECT_DOUBLE_EQ(fed, c.cutAt);
        EXPECT_EQ(chunk->samples.size(), size_t(c.cutAt * 16000)) << "the chunk holds all pending audio, tail included";
        EXPECT_EQ(chunk->hasSpeech, c.hasSpeech);
        EXPECT_EQ(channel.pendingSampleCount(), 0u);
        EXPECT_FALSE(channel.cut(true, fed).has_value()) << "nothing pending after a cut";
    }
}

TEST(AudioChannelTest, OnlyAFinalCutTakesLessThanTheQuietTail)
{
    AudioChannel channel(TranscriptSpeaker::others);
    channel.append(block(0.0f, 3200));
    channel.append(block(0.5f, 1600)); // 0.3 s with one loud block
    // Only 4800 samples are pending, 0.3 s against a quiet tail of 0.8 s. The refused cut must
    // keep them, because the final cut below expects them all.
    EXPECT_FALSE(channel.cut(false, 100).has_value());
    const std::optional<SpeechChunk> chunk = channel.cut(true, 100);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->samples.size(), 4800u);
    EXPECT_TRUE(chunk->hasSpeech);
    EXPECT_DOUBLE_EQ(chunk->startTime, 100 - 0.3);
}

TEST(AudioChannelTest, StartTimeCountsBackFromTheRecordingClockButNeverBelowZero)
{
    AudioChannel channel(TranscriptSpeaker::you);
    channel.append(block(0.5f, 5 * 16000));
    // The clock marks the end of the chunk: 12 s minus 5 s of audio gives 7.
    EXPECT_DOUBLE_EQ(channel.cut(true, 12.0)->startTime, 7.0);
    channel.append(block(0.5f, 5 * 16000));
    // Here 3 minus 5 would give -2, which is raised to 0.
    EXPECT_DOUBLE_EQ(channel.cut(true, 3.0)->startTime, 0.0);
}

TEST(AudioChannelTest, TheMeterIsEightTimesTheLastBlocksRMSCappedAtOne)
{
    AudioChannel channel(TranscriptSpeaker::you);
    EXPECT_EQ(channel.meterLevel(), 0.0f);
    // 0.05 times 8 gives 0.4, 0.125 lands exactly on the cap, and 0.9 would give 7.2 without it.
    for (const auto& [rms, level] : std::vector<std::pair<float, float>>{{0.05f, 0.4f}, {0.125f, 1.0f}, {0.9f, 1.0f}, {0.0f, 0.0f}}) {
        channel.append(block(rms, 800));
        EXPECT_NEAR(channel.meterLevel(), level, 1e-5) << rms;
    }
    channel.append({});
    EXPECT_EQ(channel.meterLevel(), 0.0f) << "an empty block changes nothing";
    // A loud block comes first so that reset() has both a level and pending samples to clear.
    channel.append(block(0.5f, 800));
    channel.reset();
    EXPECT_EQ(channel.meterLevel(), 0.0f);
    EXPECT_EQ(channel.pendingSampleCount(), 0u);
}

TEST(AudioChannelTest, BlocksArrivingWhileNotAcceptingAreDropped)
{
    AudioChannel channel(TranscriptSpeaker::you);
    channel.setAccepting(false);
    // Forty seconds is well past the 25 s limit, so kept audio would certainly show up in the
    // final cut below.
    channel.append(block(0.5f, 40 * 16000));
    EXPECT_EQ(channel.pendingSampleCount(), 0u);
    EXPECT_FALSE(channel.cut(true, 0).has_value());
    channel.setAccepting(true);
    channel.append(block(0.5f));
    // Just the block sent after accepting resumed counts: 8000 samples, not 648000.
    EXPECT_EQ(channel.pendingSampleCount(), kHalfSecond);
}

} // namespace
} // namespace pellora
