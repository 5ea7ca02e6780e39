#include "base/ComputeTeams.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(ComputeTeams, aCpuQuotaIsReadFromEitherCgroupVersion)
{
    const struct {
        const char* what;
        std::string_view cpuMax;
        std::optional<double> processors;
    } unified[] = {
        {"no quota", "max 100000\n", std::nullopt},
        {"two processors", "200000 100000\n", 2.0},
        {"half a processor", "50000 100000", 0.5},
        {"a quota over a short period", "150000 50000", 3.0},
        {"empty (no such file)", "", std::nullopt},
        {"no period", "200000", std::nullopt},
        {"a zero period", "200000 0", std::nullopt},
        {"garbage", "lots 100000", std::nullopt},
    };
    for (const auto& c : unified) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeTeams::quotaFromCpuMax(c.cpuMax), c.processors);
    }
    const struct {
        const char* what;
        std::string_view quota;
        std::string_view period;
        std::optional<double> processors;
    } v1[] = {
        {"no quota", "-1\n", "100000\n", std::nullopt},
        {"one and a half processors", "150000\n", "100000\n", 1.5},
        {"four processors", "400000", "100000", 4.0},
        {"no period file", "150000", "", std::nullopt},
        {"no quota file", "", "100000", std::nullopt},
        {"a zero quota", "0", "100000", std::nullopt},
    };
    for (const auto& c : v1) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeTeams::quotaFromCfs(c.quota, c.period), c.processors);
    }
}

TEST(ComputeTeams, theCpuCgroupIsFoundInEitherHierarchy)
{
    const struct {
        const char* what;
        std::string_view text;
        std::string unified;
        std::string cpuV1;
    } cases[] = {
        {"unified only", "0::/user.slice/user-1000.slice/session-2.scope\n", "/user.slice/user-1000.slice/session-2.scope", ""},
        {"v1 with cpu and cpuacct together", "4:memory:/a\n3:cpu,cpuacct:/docker/abc\n0::/\n", "/", "/docker/abc"},
        {"v1 with cpu alone", "2:cpuacct:/x\n1:cpu:/y\n", "", "/y"},
        {"cpuset is not cpu", "3:cpuset:/z\n", "", ""},
        {"no text (no such file)", "", "", ""},
        {"no trailing newline", "0::/app", "/app", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ComputeTeams::CgroupPaths paths = ComputeTeams::cgroupPathsFromText(c.text);
        EXPECT_EQ(paths.unified, c.unified);
        EXPECT_EQ(paths.cpuV1, c.cpuV1);
    }
}

// `taskset -c 0,1` on eight processors gives two to fill; a quota of 1.5 processors gives two
// threads that each compute part of the time. Four busy programs spread over the eight leave our
// two processors one busy program between them.
TEST(ComputeTeams, theTeamsFitTheProcessorsTheProcessMayUse)
{
    const struct {
        const char* what;
        ComputeTeams::ProcessorLimits limits;
        double othersOnMachine;
        int usable;
        double othersOnUsable;
    } cases[] = {
        {"the whole machine", {8, 8, std::nullopt}, 4.0, 8, 4.0},
        {"two of eight by affinity, idle", {8, 2, std::nullopt}, 0.0, 2, 0.0},
        {"two of eight by affinity, four busy elsewhere", {8, 2, std::nullopt}, 4.0, 2, 1.0},
        {"two of eight by affinity, machine full", {8, 2, std::nullopt}, 12.0, 2, 2.0},
        {"one processor allowed", {8, 1, std::nullopt}, 0.0, 1, 0.0},
        {"a quota of two on eight, idle", {8, 8, 2.0}, 0.0, 2, 0.0},
        {"a quota of two on eight, six busy elsewhere", {8, 8, 2.0}, 6.0, 2, 0.0},
        {"a quota of two on eight, seven busy elsewhere", {8, 8, 2.0}, 7.0, 2, 1.0},
        {"a quota of one and a half", {8, 8, 1.5}, 0.0, 2, 0.5},
        {"a quota below one processor", {8, 8, 0.25}, 0.0, 1, 0.75},
        {"a quota larger than the allowed processors", {8, 4, 6.0}, 0.0, 4, 0.0},
        {"an affinity count above the online one", {4, 8, std::nullopt}, 0.0, 4, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.limits.usable(), c.usable);
        EXPECT_DOUBLE_EQ(ComputeTeams::othersOnUsable(c.limits, c.othersOnMachine), c.othersOnUsable);
    }
}

TEST(ComputeTeams, aTasksStateAndSessionAreReadFromItsStatLine)
{
    using State = ComputeTeams::TaskState;
    const struct {
        std::string_view line;
        std::optional<State> state;
    } cases[] = {
        {"1234 (sh) R 1200 1234 1100 34816 1234 4194304 100", State{'R', 1100}},
        {"77 (kworker/3:1) I 2 0 0 0 -1 69238880", State{'I', 0}},
        {"99 (a (b) c) S 1 99 99 0 -1", State{'S', 99}},
        {"99 (x) R 1 99", std::nullopt},
        {"99 (x) R 1 99 -5", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        const std::optional<State> state = ComputeTeams::taskStateFromStatLine(c.line);
        ASSERT_EQ(state.has_value(), c.state.has_value());
        if (state) {
            EXPECT_EQ(state->state, c.state->state);
            EXPECT_EQ(state->session, c.state->session);
        }
    }
}

TEST(ComputeTeams, runnableTasksAreGroupedBySession)
{
    using State = ComputeTeams::TaskState;
    const std::vector<State> tasks = {
        {'R', 40}, {'R', 40}, {'S', 40}, // a session of two runnable tasks
        {'R', 7},                        // one of our own session
        {'R', 0},  {'R', 0},             // two kernel threads: each a group
        {'R', 55}, {'D', 55},            // a session of one runnable task
        {'S', 60},                       // a sleeping session is no group
    };
    const ComputeTeams::RunnableGroups groups = ComputeTeams::runnableGroups(tasks, 7);
    EXPECT_EQ(groups.ownSession, 1);
    std::vector<int> others = groups.otherSessions;
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<int>{1, 1, 1, 2}));
}

// With autogroup on, the scheduler is fair between sessions, then between the tasks of a session:
// twelve busy loops of one other session share eight processors with us half and half, where
// counting them task by task left our team one thread.
TEST(ComputeTeams, otherSessionsHoldAtMostTheirGroupsShare)
{
    using Groups = ComputeTeams::RunnableGroups;
    const struct {
        const char* what;
        double othersRunnable;
        std::optional<Groups> groups; // none: autogroup off
        double held;
        int team; // chatTeam(8, held, 6)
    } cases[] = {
        {"autogroup off: every task counts", 12.0, std::nullopt, 12.0, 1},
        {"autogroup off, four busy", 4.0, std::nullopt, 4.0, 4},
        {"twelve loops of one other session", 12.0, Groups{0, {12}}, 4.0, 4},
        {"four loops of one other session: they want less than their share", 4.0, Groups{0, {4}}, 4.0, 4},
        {"three sessions of seven", 21.0, Groups{0, {7, 7, 7}}, 6.0, 2},
        {"one small and one large session: half a processor left is none", 13.0, Groups{0, {1, 12}}, 5.0, 3},
        {"twelve single-task sessions hold twelve thirteenths", 12.0, Groups{0, std::vector<int>(12, 1)}, 8.0, 1},
        {"twelve loops of our own session count task by task", 12.0, Groups{12, {}}, 12.0, 1},
        {"kernel threads, each its own group", 3.0, Groups{0, {1, 1, 1}}, 3.0, 5},
        {"a passing task the groups saw but the looks left out", 4.0, Groups{0, {4, 1}}, 4.0, 4},
        {"tasks the looks saw but the scan did not", 2.0, Groups{0, {}}, 0.0, 6},
        {"nothing runnable", 0.0, Groups{0, {}}, 0.0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double held = ComputeTeams::othersHold(8, c.othersRunnable, c.groups);
        EXPECT_DOUBLE_EQ(held, c.held);
        EXPECT_EQ(ComputeTeams::chatTeam(8, held, 6), c.team);
    }
}

TEST(ComputeTeams, thisMachinesLimitsAreWithinItsProcessors)
{
    const ComputeTeams::ProcessorLimits limits = ComputeTeams::processorLimitsNow();
    EXPECT_GE(limits.online, 1);
    EXPECT_GE(limits.allowed, 1);
    EXPECT_LE(limits.allowed, limits.online);
    EXPECT_EQ(ComputeTeams::availableProcessors(), limits.usable());
    if (const std::optional<ComputeTeams::RunnableGroups> groups = ComputeTeams::runnableGroupsNow()) {
        EXPECT_GE(groups->ownSession, 0);
        for (int count : groups->otherSessions)
            EXPECT_GE(count, 1);
    }
    const double others = ComputeTeams::othersOnUsableNow(100.0);
    EXPECT_GE(others, 0.0);
    EXPECT_LE(others, double(limits.usable()));
}
