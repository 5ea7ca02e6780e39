/*
 * Checks the hand-over of one reusable run buffer: prepare() reserves it, take() empties the room
 * of it, keep() gives it back and drop() ends its use. The tests measure capacity, not contents,
 * since clearing or moving a vector need not give up its allocation.
 */
#include "notes/AutosaveRunRoom.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

AutosaveRunRoom::Runs runsOfRoom(std::size_t capacity)
{
    AutosaveRunRoom::Runs runs;
    runs.reserve(capacity);
    // The run fits in the space just reserved, so it makes the buffer look used without changing
    // its capacity.
    runs.push_back({0, 1, {}});
    return runs;
}

TEST(AutosaveRunRoomTest, RoomMadeReadyIsTakenEmptyByOneWorkerAndGivenBackForTheNext)
{
    AutosaveRunRoom room;
    room.prepare(1000);
    EXPECT_GE(room.capacity(), 1000u);

    AutosaveRunRoom::Runs taken = room.take();
    EXPECT_GE(taken.capacity(), 1000u);
    EXPECT_TRUE(taken.empty()) << "no runs of the making-ready left in it";
    EXPECT_EQ(room.take().capacity(), 0u) << "a second worker meanwhile finds none";
    EXPECT_EQ(room.capacity(), 0u);

    taken.push_back({0, 1, {}});
    room.keep(std::move(taken));
    EXPECT_GE(room.capacity(), 1000u);
    room.keep(runsOfRoom(10));
    EXPECT_GE(room.capacity(), 1000u) << "a smaller room never replaces a larger one";
    // A request below what is held must not shrink the buffer.
    room.prepare(500);
    EXPECT_GE(room.take().capacity(), 1000u) << "room enough already: kept as it was";
}

// Once the note is left nothing is made ready, taken or kept: its memory goes with the last
// worker holding the room.
TEST(AutosaveRunRoomTest, ADroppedRoomHoldsNothingMore)
{
    AutosaveRunRoom room;
    room.prepare(1000);
    room.drop();
    EXPECT_TRUE(room.isDropped());
    EXPECT_EQ(room.take().capacity(), 0u);
    // A worker that finishes after drop() still calls keep(), so the returned buffer has to be
    // turned away there too.
    room.keep(runsOfRoom(2000));
    room.prepare(3000);
    EXPECT_EQ(room.take().capacity(), 0u);

    AutosaveRunRoom never;
    never.drop();
    never.prepare(1000);
    EXPECT_EQ(never.capacity(), 0u);
}

} // namespace
} // namespace pellora
