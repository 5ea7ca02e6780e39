// The stream between the engine and the player: samples read in order while more arrive, the
// engine kept a few seconds ahead of its reader, and a cancel that reaches a waiting engine.
#include "speech/SpeechStream.h"

#include <gtest/gtest.h>

#include <numeric>

namespace pellora {
namespace {

// At 1000 samples a second, a sample count reads as milliseconds.
constexpr int kRate = 1000;

// Each sample's value is its own position in the stream, so a lost, repeated or misplaced piece
// shows in the values. Floats hold whole numbers exactly up to 16,777,216, well above the 402,000
// used here.
std::vector<float> ramp(long long from, long long count)
{
    std::vector<float> samples(static_cast<size_t>(count));
    std::iota(samples.begin(), samples.end(), float(from));
    return samples;
}

TEST(SpeechStreamTest, ReadsInOrderWhileMoreArrivesAndForgetsWhatWasRead)
{
    SpeechStream stream;
    stream.setSampleRate(kRate);
    // Far more than is ever held at once, read in pieces as it comes.
    const long long total = 402'000;
    std::vector<float> piece;
    // Goes round 134 times with 3,000 samples each. Round n adds one word with range start n at
    // sample 3,000 n, and the read takes all that is unread, so first and last value are known.
    for (long long made = 0, read = 0; made < total;) {
        ASSERT_TRUE(stream.append(ramp(made, 3'000), std::vector<SpokenWord>{{{int(made / 3'000), 1}, made}}));
        made += 3'000;
        piece.resize(size_t(made - read));
        stream.read(piece);
        ASSERT_EQ(piece.front(), float(read));
        ASSERT_EQ(piece.back(), float(made - 1));
        read = made;
    }
    stream.finish();
    const SpeechStream::Extent extent = stream.extent();
    EXPECT_EQ(extent.samples, total) << "counted from the start, also what was forgotten";
    EXPECT_TRUE(extent.finished);
    std::vector<SpokenWord> words;
    // The index counts from the first word, also after the reads. Of the words 0 to 133 the last
    // four are left from 130 on, and word 130 starts at 130 × 3,000 = 390,000.
    stream.appendWordsFrom(130, words);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words.front().sampleOffset, 390'000);
}

TEST(SpeechStreamTest, TheEngineIsAskedForMoreOnceTheReaderIsDownToAFewSeconds)
{
    SpeechStream stream;
    stream.setSampleRate(kRate);
    int asked = 0;
    stream.whenWanted([&] { ++asked; });
    EXPECT_EQ(asked, 1) << "nothing to read yet: wanted at once";

    ASSERT_TRUE(stream.append(ramp(0, SpeechStream::farAheadSeconds * kRate)));
    EXPECT_TRUE(stream.isFarAhead());
    stream.whenWanted([&] { ++asked; });
    std::vector<float> piece(static_cast<size_t>(kRate));
    // Leaves exactly wantedBelowSeconds unread. That is not yet below the limit, so the callback
    // must stay quiet until one more second is read.
    for (int second = 0; second < SpeechStream::farAheadSeconds - SpeechStream::wantedBelowSeconds; ++second)
        stream.read(piece);
    EXPECT_EQ(asked, 1) << "still " << SpeechStream::wantedBelowSeconds << " s to hear";
    stream.read(piece);
    EXPECT_EQ(asked, 2) << "asked again below " << SpeechStream::wantedBelowSeconds << " s";
    EXPECT_FALSE(stream.isFarAhead());
    stream.read(piece);
    // A callback is used up by its call; to be asked again the engine has to register anew.
    EXPECT_EQ(asked, 2) << "asked once";
}

TEST(SpeechStreamTest, ACancelReachesAWaitingEngineAndRefusesMoreSound)
{
    SpeechStream stream;
    stream.setSampleRate(kRate);
    // Filled to the far-ahead mark, so that whenWanted keeps the callback instead of calling it at
    // once, and only the cancel can set it off.
    ASSERT_TRUE(stream.append(ramp(0, SpeechStream::farAheadSeconds * kRate)));
    bool asked = false;
    stream.whenWanted([&] { asked = true; });
    stream.cancel();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(stream.append(ramp(0, 10)));
    // No such position is ever reached and no deadline is given, so only the cancel lets this call
    // return.
    const SpeechStream::Extent extent = stream.waitPast(1'000'000);
    EXPECT_TRUE(extent.cancelled) << "a waiting reader is not held";
}

} // namespace
} // namespace pellora
