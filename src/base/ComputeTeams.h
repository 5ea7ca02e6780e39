#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// How many compute threads each engine asks for. llama.cpp, whisper.cpp and Tesseract all run
// their loops on OpenMP teams, and a team's threads stay in the process after its work, one team
// per thread that ever started one. Once the process holds more OpenMP threads than processors,
// the OpenMP runtime stops spinning at its barriers and every barrier of the chat's team sleeps,
// so the teams are sized together: the chat leaves room for one small team of speech and one of
// text recognition, and those two take only the processors the rest of the machine leaves free.
namespace ComputeTeams {

// The largest team of speech recognition or text recognition.
inline constexpr int smallTeamLimit = 2;

// The chat model's threads on a machine with this many processors: fewer than the processors,
// so the small teams fit beside it.
int chatThreads(int processors);

// A small team for one recognition: the processors that are free now, between 1 and
// smallTeamLimit. busyProcessors is what the rest of the machine keeps busy (see busyNow).
int smallTeam(int processors, double busyProcessors);

// What /proc/loadavg says is busy: the larger of the one-minute average and the tasks runnable
// at this moment, the reader itself not counted. None when the text is not a load line.
std::optional<double> busyProcessorsFromLoadLine(std::string_view loadLine);

// busyProcessorsFromLoadLine of this machine's /proc/loadavg; 0 when it cannot be read.
double busyNow();

// The processors a CPU quota grants, from cgroup v2's cpu.max ("200000 100000": 2; "max
// 100000": none). None when there is no quota or the text is not one.
std::optional<double> quotaFromCpuMax(std::string_view cpuMax);

// The same from cgroup v1's cpu.cfs_quota_us ("-1": none) and cpu.cfs_period_us.
std::optional<double> quotaFromCfs(std::string_view quotaMicroseconds, std::string_view periodMicroseconds);

// This process's cgroup for the CPU controller, from the text of /proc/self/cgroup: the unified
// hierarchy's ("0::<path>") and cgroup v1's (the line whose controllers include "cpu"), each
// empty when absent.
struct CgroupPaths {
    std::string unified;
    std::string cpuV1;
};
CgroupPaths cgroupPathsFromText(std::string_view procSelfCgroup);

// What limits the processors this process may use: the online processors (the machine the
// scheduler shares), the affinity mask's count (`taskset`, a container's cpuset) and the
// cgroup's CPU quota, in processors.
struct ProcessorLimits {
    int online = 1;
    int allowed = 1;
    std::optional<double> quota;
    // The processors a team may fill: the allowed ones, fewer under a quota (a part of a processor
    // rounds up: it still computes), at least 1.
    int usable() const;
};

// This process's limits now: sched_getaffinity, and the smallest quota on the way from its
// cgroup to the root (cgroup v2 cpu.max, or v1 cpu.cfs_quota_us / cpu.cfs_period_us).
ProcessorLimits processorLimitsNow();

// Processors this process may use (processorLimitsNow().usable()); at least 1.
int availableProcessors();

// Of the processors other programs hold on the whole machine, the part that takes from the
// processors this process may use: the others spread over every online processor, so only the
// allowed processors' share of them falls on ours; under a quota the team has the quota or the
// allowed processors the others leave, the smaller. Said as the others' hold on `usable()`
// processors, so chatTeam(usable(), ...) and smallTeam(usable(), ...) take it as it is.
double othersOnUsable(const ProcessorLimits& limits, double othersOnMachine);

// Runnable tasks of other processes by the group the scheduler shares processors between. With
// autogroup on (/proc/sys/kernel/sched_autogroup_enabled), each session is one group: the
// scheduler is fair between the groups, then between the tasks within a group. Kernel threads
// (session 0) stand alone, each a group of its own.
struct RunnableGroups {
    int ownSession = 0;              // other processes of this process's session: they share our group
    std::vector<int> otherSessions;  // each other group's runnable tasks
};

// What a task's /proc/<pid>/task/<tid>/stat line says: its state and its session. None when the
// text is not such a line.
struct TaskState {
    char state = '?';
    long session = 0;
    bool runnable() const { return state == 'R'; }
};
std::optional<TaskState> taskStateFromStatLine(std::string_view statLine);

// Groups the runnable tasks of other processes (`tasks`) for a process in session `ownSession`.
RunnableGroups runnableGroups(const std::vector<TaskState>& tasks, long ownSession);

// What the other groups' runnable tasks hold of `processors` when the scheduler is fair between
// groups: every group, ours included, is offered an equal share; a group that wants less (fewer
// runnable tasks than its share) leaves the rest to the others; the tasks of our own session count
// in full, as they share our group's part task by task. So twelve busy loops of one other session
// hold half of eight processors beside us, not all of them.
double othersHoldByGroups(int processors, const RunnableGroups& groups);

// The processors other programs hold: their runnable count, or with groups (autogroup on) at most
// what the groups hold, rounded up to whole processors (a processor shared with another group's
// task holds a team member up as a busy one does).
double othersHold(int processors, double othersRunnable, const std::optional<RunnableGroups>& groups);

// This machine's groups when autogroup is on (a scan of /proc's tasks, this process left out);
// none when it is off or cannot be read.
std::optional<RunnableGroups> runnableGroupsNow();

// smallTeam for this machine now: busyNow taken as othersOnUsableNow takes the runnable tasks.
int smallTeamNow();

// The chat's team for the next computation: the processors other programs leave free, between 1
// and `limit` (chatThreads). A team member the scheduler puts aside holds up every barrier of the
// team, so on a busy machine a smaller team answers sooner.
int chatTeam(int processors, double othersRunnable, int limit);

// One look at the runnable tasks: the machine's (/proc/loadavg's count, this process's own threads
// included) and this process's own threads in state R, counted just before and just after it. A
// thread of ours can be running at one count and asleep at the next (a team member still spinning
// after a computation, then sleeping), so the two own counts can differ.
struct RunnableCounts {
    double machine = 0;
    int ownBefore = 0;
    int ownAfter = 0;
    bool settled() const { return ownBefore == ownAfter; }
};

// The tasks runnable outside this process in one look: the machine's count less the larger own
// count, so a thread of ours that ran at either count is never taken for another program's task.
double othersRunnable(const RunnableCounts& counts);

// Where one look comes from (runnableCountsNow, or a test's own); none when it cannot be read.
using RunnableLook = std::function<std::optional<RunnableCounts>()>;

// The tasks runnable elsewhere from `looks` looks in a row: the middle of their othersRunnable. A
// program that keeps a processor busy is runnable at every look; a task that runs for a moment (a
// kernel worker, a timer) is seen at one look in a few when the looks are spaced wider than it
// runs (looksInTurn), and one reading of the four a second decides a whole short answer's team
// when it counts alone. 0 when none can be read.
double othersRunnableFrom(const RunnableLook& look, int looks = 3);

// One look at this machine (/proc/loadavg, /proc/self/task); none when it cannot be read.
// `ownBefore`, when given, is our own count just taken (the last look's count after).
std::optional<RunnableCounts> runnableCountsNow(std::optional<int> ownBefore = std::nullopt);

// Between the starts of two looks of looksInTurn: a task that runs for less is seen at one look of
// three at most, so the middle leaves it out; one seen at two looks (it ran over 2 ms) counts.
// Three looks cost the engine's thread about 4 ms per reading, at most four readings a second,
// none before an answer's first piece (a prompt is read on the whole team without a reading).
inline constexpr int lookSpacingMicroseconds = 2000;

// Looks at this machine one after another, lookSpacingMicroseconds apart (the engine's thread
// sleeps between them), each starting from the last one's own count after it, so three looks read
// our threads' states four times rather than six.
RunnableLook looksInTurn();

// What other programs hold now of the processors this process may use: the tasks runnable
// outside it (othersRunnableFrom this machine's looks; its idle team members are never counted),
// bounded by the scheduler's share between session groups (othersHold, runnableGroupsNow) and
// taken on the usable processors (othersOnUsable); 0 when it cannot be read.
double othersRunnableNow();

// othersRunnable (tasks runnable elsewhere on the whole machine) as the processors it holds of
// those this process may use now: othersHold with runnableGroupsNow, then othersOnUsable.
double othersOnUsableNow(double othersRunnable);

// Where a follower reads the tasks runnable elsewhere (othersRunnableNow, or a test's own).
using LoadReading = std::function<double()>;

// Follows the free processors for one chat engine: at most every quarter of a second, the tasks
// runnable elsewhere are read again and smoothed, so one passing compile neither shrinks nor grows
// the team; after a pause of over a second (between two answers) the new reading counts alone.
// Used on the engine's one thread only.
class ChatTeamFollower {
public:
    explicit ChatTeamFollower(int limit, int processors = availableProcessors(), LoadReading readLoad = {});
    // The team to compute with now; reads the machine's load when the interval has passed.
    int threads();
    // The same from a reading taken elsewhere (for tests): `othersRunnable` seen `secondsLater`.
    int threadsAfter(double secondsLater, double othersRunnable);

private:
    int m_limit;
    int m_processors;
    LoadReading m_readLoad;
    double m_secondsSinceReading = 0;
    double m_others = -1; // none read yet
    int m_threads;
    long long m_lastReadingNanoseconds = 0;
};

} // namespace ComputeTeams

} // namespace pellora
