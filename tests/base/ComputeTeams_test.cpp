#include "base/ComputeTeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace ComputeTeams = pellora::ComputeTeams;

TEST(ComputeTeams, theChatLeavesRoomForTheSmallTeams)
{
    const struct {
        int processors;
        int threads;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {8, 6}, {64, 62}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processors);
        EXPECT_EQ(ComputeTeams::chatThreads(c.processors), c.threads);
        // With one small team of each kind beside it, the process holds no more OpenMP threads
        // than processors (a team of n adds n - 1 threads to the one that started it).
        if (c.processors >= 4) {
            EXPECT_LE(1 + (c.threads - 1) + 2 * (ComputeTeams::smallTeamLimit - 1), c.processors);
        }
    }
}

TEST(ComputeTeams, aSmallTeamTakesTheFreeProcessorsUpToItsLimit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int processors;
        double busy;
        int team;
    } cases[] = {
        {8, 0.0, 2},   {8, 5.9, 2},  {8, 6.6, 1},  {8, 7.0, 1}, {8, 16.0, 1},
        {1, 0.0, 1},   {2, 0.2, 2},  {8, -3.0, 2}, {8, nan, 1}, {8, std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processors << " processors, " << c.busy << " busy");
        EXPECT_EQ(ComputeTeams::smallTeam(c.processors, c.busy), c.team);
    }
}

TEST(ComputeTeams, busyProcessorsFollowTheLastMinuteAndTheRunnableTasksNeverTheQuarterHour)
{
    const struct {
        std::string_view line;
        std::optional<double> busy;
    } cases[] = {
        // The quarter-hour average (third) plays no part.
        {"0.50 3.00 15.00 1/412 12345\n", 0.5},
        {"7.25 3.00 1.00 2/412 12345", 7.25},
        // Runnable now, the reader itself not counted.
        {"0.50 0.50 0.50 9/412 12345", 8.0},
        {"0.00 0.00 0.00 0/12 1", 0.0},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"0.5 0.5 0.5", std::nullopt},
        {"0.5 0.5 0.5 7 1", std::nullopt},
        {"-1 0.5 0.5 1/2 1", std::nullopt},
        {"nan 0.5 0.5 1/2 1", std::nullopt},
        {"0.5 0.5 0.5 x/2 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(ComputeTeams::busyProcessorsFromLoadLine(c.line), c.busy);
    }
}

TEST(ComputeTeams, thisMachineGivesATeamWithinTheLimit)
{
    EXPECT_GE(ComputeTeams::availableProcessors(), 1);
    EXPECT_GE(ComputeTeams::busyNow(), 0.0);
    const int team = ComputeTeams::smallTeamNow();
    EXPECT_GE(team, 1);
    EXPECT_LE(team, ComputeTeams::smallTeamLimit);
}

TEST(ComputeTeams, theChatTeamTakesTheFreeProcessorsUpToItsThreads)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int processors;
        double others;
        int limit;
        int team;
    } cases[] = {{8, 0.0, 6, 6}, {8, 2.6, 6, 5}, {8, 4.0, 6, 4}, {8, 7.6, 6, 1}, {8, 30.0, 6, 1},
                 {8, -1.0, 6, 6}, {8, nan, 6, 1},   {2, 0.0, 1, 1},  {8, 0.0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processors << " processors, " << c.others << " others, limit " << c.limit);
        EXPECT_EQ(ComputeTeams::chatTeam(c.processors, c.others, c.limit), c.team);
    }
}

TEST(ComputeTeams, theChatTeamFollowsTheLoadSmoothedAndAtMostFourTimesASecond)
{
    ComputeTeams::ChatTeamFollower follower(6, 8);
    const struct {
        double secondsLater;
        double others;
        int team;
    } steps[] = {
        {0.0, 0.0, 6},
        {0.1, 8.0, 6}, // too soon to read again
        {0.2, 8.0, 4}, // half of the new reading counts
        {0.3, 8.0, 2},
        {0.3, 8.0, 1},
        {0.3, 0.0, 5}, // and it grows back as the others finish
        {0.3, 0.0, 6},
        {0.3, 0.0, 6},
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        EXPECT_EQ(follower.threadsAfter(s.secondsLater, s.others), s.team);
    }
}

// Between two answers the chat sits idle for seconds or minutes; the load read during the last
// answer says nothing about the processors free when the next one starts, so the first reading
// after such a pause counts in full instead of half.
TEST(ComputeTeams, theChatTeamStartsFromAFreshReadingAfterAPause)
{
    const struct {
        const char* what;
        double before;       // the others' tasks read during the last answer
        double pauseSeconds; // until the next answer's first step
        double now;
        int team;
    } cases[] = {
        {"the machine got busy while the chat was idle", 0.0, 30.0, 4.0, 4},
        {"it got busier still", 0.0, 2.0, 6.0, 2},
        {"the others finished while the chat was idle", 7.0, 30.0, 0.0, 6},
        {"a pause within the smoothing still smooths", 0.0, 0.5, 4.0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComputeTeams::ChatTeamFollower follower(6, 8);
        follower.threadsAfter(0.0, c.before);
        EXPECT_EQ(follower.threadsAfter(c.pauseSeconds, c.now), c.team);
    }
}

// The machine's runnable count includes this process's own threads, counted a moment apart from
// it; a team member still spinning after a computation can be running when one is counted and
// asleep at the other. Taken for another program's task, it shrinks the chat's team for nothing.
TEST(ComputeTeams, ownThreadsRunningAroundTheMachineCountAreNeverTakenForOthers)
{
    const struct {
        const char* what;
        ComputeTeams::RunnableCounts counts;
        double others;
    } cases[] = {
        {"own counts agree", {6, 2, 2}, 4.0},
        {"a member of ours fell asleep after the machine's count", {7, 3, 2}, 4.0},
        {"a member of ours woke before the machine's count", {7, 2, 3}, 4.0},
        {"nothing else runs", {2, 1, 2}, 0.0},
        {"a count below our own never goes negative", {1, 3, 3}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(ComputeTeams::othersRunnable(c.counts), c.others);
    }
}

// With four busy programs on eight processors a look now and then catches a fifth task that runs
// for a moment; a reading of that one look made the team three for a whole short answer.
TEST(ComputeTeams, aReadingLeavesOutATaskSeenAtOneLookOnly)
{
    using Counts = ComputeTeams::RunnableCounts;
    const struct {
        const char* what;
        std::vector<std::optional<Counts>> looks;
        double others;
    } cases[] = {
        {"four busy programs at every look", {Counts{5, 1, 1}, Counts{5, 1, 1}, Counts{5, 1, 1}}, 4.0},
        {"a passing fifth task at one look", {Counts{5, 1, 1}, Counts{6, 1, 1}, Counts{5, 1, 1}}, 4.0},
        {"a fifth program at most looks", {Counts{6, 1, 1}, Counts{5, 1, 1}, Counts{6, 1, 1}}, 5.0},
        {"a member of ours ran at one count only", {Counts{8, 4, 1}, Counts{5, 1, 1}, Counts{5, 1, 1}}, 4.0},
        {"one look unreadable: the middle of two", {Counts{5, 1, 1}, std::nullopt, Counts{6, 1, 1}}, 4.5},
        {"nothing can be read", {std::nullopt, std::nullopt, std::nullopt}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t taken = 0;
        const double others = ComputeTeams::othersRunnableFrom(
            [&]() -> std::optional<Counts> { return taken < c.looks.size() ? c.looks[taken++] : Counts{100, 0, 0}; }, 3);
        EXPECT_DOUBLE_EQ(others, c.others);
        EXPECT_EQ(taken, c.looks.size());
    }
}

TEST(ComputeTeams, thisMachineGivesAChatTeamWithinItsThreads)
{
    EXPECT_GE(ComputeTeams::othersRunnableNow(), 0.0);
    // Looks in turn share our own count between them: one look's count after is the next one's before.
    ComputeTeams::RunnableLook look = ComputeTeams::looksInTurn();
    const std::optional<ComputeTeams::RunnableCounts> first = look();
    const std::optional<ComputeTeams::RunnableCounts> second = look();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->ownBefore, first->ownAfter);
    EXPECT_GE(first->ownAfter, 1); // the reader itself runs
    ComputeTeams::ChatTeamFollower follower(3);
    const int team = follower.threads();
    EXPECT_GE(team, 1);
    EXPECT_LE(team, 3);
}
