// Decoded samples that stay within a limit however the file grows them.
#include "platform/BoundedSamples.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellora {
namespace {

// Checks that BoundedSamples keeps both size and capacity within its limit. Pieces of 16,000 go
// into 1,000,000 62 times, leaving 8,000; the 63rd gets null and leaves the size alone, while an
// exact fit is still granted. Plain doubling from 16,000 would reach 1,024,000.
TEST(BoundedSamples, GrowthNeverTakesRoomBeyondTheLimit)
{
    BoundedSamples samples(1'000'000);
    size_t largestCapacity = 0;
    while (float* room = samples.extend(16'000)) {
        room[0] = 1.0f;
        largestCapacity = std::max(largestCapacity, samples.capacity());
    }
    EXPECT_EQ(samples.size(), 992'000u) << "62 whole pieces fit";
    EXPECT_LE(largestCapacity, 1'000'000u);
    EXPECT_EQ(samples.remaining(), 8'000u);
    EXPECT_NE(samples.extend(8'000), nullptr) << "the last piece that fits";
    EXPECT_EQ(samples.extend(1), nullptr);
    EXPECT_EQ(samples.size(), 1'000'000u);
}

TEST(BoundedSamples, RoomForTheDeclaredLengthIsTakenOnceAndCapped)
{
    BoundedSamples declared(1'000'000);
    // Three pieces of 16,000 fill this exactly, so the loop below must not change the capacity.
    declared.expect(48'000);
    const size_t capacity = declared.capacity();
    EXPECT_GE(capacity, 48'000u);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(declared.extend(16'000), nullptr);
    EXPECT_EQ(declared.capacity(), capacity) << "no growth within the declared length";

    BoundedSamples overstated(1'000);
    // Uncapped, a billion floats would take 4 GB on the word of a header.
    overstated.expect(1'000'000'000);
    EXPECT_LE(overstated.capacity(), 1'000u);
}

TEST(BoundedSamples, TheUnusedEndOfAnExtensionIsDropped)
{
    BoundedSamples samples(100);
    float* room = samples.extend(10);
    ASSERT_NE(room, nullptr);
    room[0] = 0.5f;
    // Drops from the end: 10 - 7 leaves 3, with room[0] among them, and the 7 count as free again.
    samples.dropLast(7);
    EXPECT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples.remaining(), 97u);
    const std::vector<float> taken = samples.take();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], 0.5f);
}

} // namespace
} // namespace pellora
