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

// Tasks runnable now outside this process: /proc/loadavg's runnable count less this process's own
// running threads (its idle team members are never counted); 0 when it cannot be read.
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
