#pragma once

#include <functional>
#include <optional>
#include <string_view>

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

// Processors this process may run on: the affinity mask when there is one (a container or
// `taskset` limits it), otherwise every online processor; at least 1.
int availableProcessors();

// smallTeam for this machine now.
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
// kernel worker, a timer) is seen at one look in a few, and one reading of the four a second
// decides a whole short answer's team when it counts alone. 0 when none can be read.
double othersRunnableFrom(const RunnableLook& look, int looks = 3);

// One look at this machine (/proc/loadavg, /proc/self/task); none when it cannot be read.
// `ownBefore`, when given, is our own count just taken (the last look's count after).
std::optional<RunnableCounts> runnableCountsNow(std::optional<int> ownBefore = std::nullopt);

// Looks at this machine one after another, each starting from the last one's own count after it,
// so three looks read our threads' states four times rather than six.
RunnableLook looksInTurn();

// Tasks runnable now outside this process (othersRunnableFrom this machine's looks); its
// idle team members are never counted; 0 when it cannot be read.
double othersRunnableNow();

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
