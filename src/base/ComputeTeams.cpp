#include "base/ComputeTeams.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pellora::ComputeTeams {

int chatThreads(int processors)
{
    // Room for one extra speech thread and one extra recognition thread beside the chat's team.
    const int reserved = processors > 3 ? 2 : 1;
    return std::max(1, processors - reserved);
}

int smallTeam(int processors, double busyProcessors)
{
    const double busy = std::isfinite(busyProcessors) ? std::max(0.0, busyProcessors) : double(processors);
    const int free = int(std::floor(double(processors) - busy + 0.5));
    return std::clamp(free, 1, smallTeamLimit);
}

namespace {

std::string_view nextField(std::string_view& text)
{
    const size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(" \t\n"), text.size());
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

std::optional<double> parseDouble(std::string_view field)
{
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> busyProcessorsFromLoadLine(std::string_view loadLine)
{
    // "0.52 0.58 0.59 3/412 12345": three averages, then runnable/all tasks and the last pid.
    const std::optional<double> oneMinute = parseDouble(nextField(loadLine));
    nextField(loadLine);
    nextField(loadLine);
    const std::string_view tasks = nextField(loadLine);
    const size_t slash = tasks.find('/');
    if (!oneMinute || slash == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> runnable = parseDouble(tasks.substr(0, slash));
    if (!runnable || !parseDouble(tasks.substr(slash + 1)))
        return std::nullopt;
    return std::max(*oneMinute, std::max(0.0, *runnable - 1));
}

double busyNow()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    if (!std::getline(file, line))
        return 0;
    return busyProcessorsFromLoadLine(line).value_or(0);
}

int availableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4096));
}

int smallTeamNow()
{
    return smallTeam(availableProcessors(), busyNow());
}

int chatTeam(int processors, double othersRunnable, int limit)
{
    const double others = std::isfinite(othersRunnable) ? std::max(0.0, othersRunnable) : double(processors);
    const int free = int(std::floor(double(processors) - others + 0.5));
    return std::clamp(free, 1, std::max(1, limit));
}

namespace {

// Threads of this process in state R (running or ready to run).
int ownRunnableThreads()
{
    int runnable = 0;
    const std::filesystem::path tasks("/proc/self/task");
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R')
            ++runnable;
    }
    return runnable;
}

} // namespace

double othersRunnable(const RunnableCounts& counts)
{
    const double machine = std::isfinite(counts.machine) ? counts.machine : 0.0;
    return std::max(0.0, machine - double(std::max({counts.ownBefore, counts.ownAfter, 0})));
}

double othersRunnableFrom(const RunnableLook& look, int looks)
{
    std::vector<double> others;
    for (int k = 0; k < std::max(1, looks); ++k) {
        if (const std::optional<RunnableCounts> counts = look())
            others.push_back(othersRunnable(*counts));
    }
    if (others.empty())
        return 0;
    std::sort(others.begin(), others.end());
    const size_t middle = others.size() / 2;
    return others.size() % 2 == 1 ? others[middle] : 0.5 * (others[middle - 1] + others[middle]);
}

std::optional<RunnableCounts> runnableCountsNow(std::optional<int> ownBefore)
{
    RunnableCounts counts;
    counts.ownBefore = ownBefore ? *ownBefore : ownRunnableThreads();
    std::ifstream file("/proc/loadavg");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    counts.ownAfter = ownRunnableThreads();
    std::string_view rest = line;
    for (int field = 0; field < 3; ++field)
        nextField(rest);
    const std::string_view tasks = nextField(rest);
    const std::optional<double> runnable = parseDouble(tasks.substr(0, tasks.find('/')));
    if (!runnable)
        return std::nullopt;
    counts.machine = *runnable;
    return counts;
}

RunnableLook looksInTurn()
{
    return [last = std::optional<int>()]() mutable {
        std::optional<RunnableCounts> counts = runnableCountsNow(last);
        last = counts ? std::optional<int>(counts->ownAfter) : std::nullopt;
        return counts;
    };
}

double othersRunnableNow()
{
    return othersRunnableFrom(looksInTurn());
}

ChatTeamFollower::ChatTeamFollower(int limit, int processors, LoadReading readLoad)
    : m_limit(std::max(1, limit))
    , m_processors(std::max(1, processors))
    , m_readLoad(readLoad ? std::move(readLoad) : LoadReading(othersRunnableNow))
    , m_threads(m_limit)
{
}

int ChatTeamFollower::threadsAfter(double secondsLater, double othersRunnable)
{
    constexpr double interval = 0.25;
    // A reading older than this was taken before a pause (the chat idle between two answers) and
    // says nothing about the processors free now: the new reading replaces it.
    constexpr double staleAfter = 1.0;
    m_secondsSinceReading += std::max(0.0, secondsLater);
    if (m_others >= 0 && m_secondsSinceReading < interval)
        return m_threads;
    const bool stale = m_others < 0 || m_secondsSinceReading > staleAfter;
    m_secondsSinceReading = 0;
    const double reading = std::isfinite(othersRunnable) ? std::max(0.0, othersRunnable) : double(m_processors);
    m_others = stale ? reading : 0.5 * m_others + 0.5 * reading;
    m_threads = chatTeam(m_processors, m_others, m_limit);
    return m_threads;
}

int ChatTeamFollower::threads()
{
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
    const double elapsed = m_lastReadingNanoseconds == 0 ? 0.0 : double(now - m_lastReadingNanoseconds) / 1e9;
    m_lastReadingNanoseconds = now;
    if (m_others >= 0 && m_secondsSinceReading + elapsed < 0.25) {
        m_secondsSinceReading += elapsed;
        return m_threads;
    }
    return threadsAfter(elapsed, m_readLoad());
}

} // namespace pellora::ComputeTeams
