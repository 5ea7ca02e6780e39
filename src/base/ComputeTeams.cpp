/*
 * Sizes thread teams by estimating how many processors other work leaves free. Affinity and cgroup
 * quotas give the processors this process may use, and /proc gives the number of runnable tasks
 * and the sessions they belong to. The count is first bounded by what those sessions can hold,
 * then scaled to the usable processors, and at last turned into a team of at least one thread. The
 * parsing and arithmetic work on passed values, apart from the functions that read the system.
 * State lives in three places: the cached session scan behind a mutex, the closure of looksInTurn,
 * and ChatTeamFollower, which smooths repeated readings.
 */
#include "base/ComputeTeams.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellora::ComputeTeams {

int chatThreads(int processors)
{
    // Room for one extra speech thread and one extra recognition thread beside the chat's team.
    const int reserved = processors > 3 ? 2 : 1;
    // With 8 processors this gives 6 and with 3 it gives 2; a single processor still gives 1
    // rather than 0.
    return std::max(1, processors - reserved);
}

int smallTeam(int processors, double busyProcessors)
{
    // A load that is not finite counts as every processor busy, which leads to the smallest team.
    const double busy = std::isfinite(busyProcessors) ? std::max(0.0, busyProcessors) : double(processors);
    // Adding a half before the floor rounds to the nearest whole: 8 processors with 5.4 busy leave
    // 2.6, so 3 before the clamp.
    const int free = int(std::floor(double(processors) - busy + 0.5));
    return std::clamp(free, 1, smallTeamLimit);
}

namespace {

// Takes the next blank-separated field off the front of `text`, so successive calls walk along a
// line. Past the end it returns an empty field each time, which the number parsers refuse, so
// callers need no length checks of their own.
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
    // The whole field has to be a number, so "12x" is refused. The finite check is needed because
    // from_chars also accepts "inf" and "nan".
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
    // The total is not used; parsing it only confirms that the field has the expected shape.
    if (!runnable || !parseDouble(tasks.substr(slash + 1)))
        return std::nullopt;
    // The runnable count includes the thread reading the file, hence the 1 taken off. The average
    // lags behind sudden load, so the larger figure wins: for the line above, 0.52 against 3 - 1
    // gives 2.
    return std::max(*oneMinute, std::max(0.0, *runnable - 1));
}

double busyNow()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    // An unreadable load counts as an idle machine, the opposite of how smallTeam treats a value
    // that is not finite.
    if (!std::getline(file, line))
        return 0;
    return busyProcessorsFromLoadLine(line).value_or(0);
}

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    // Read to the end rather than by file size, because files under /proc report a size of zero.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text;
}

std::optional<double> positiveNumber(std::string_view field)
{
    const std::optional<double> value = parseDouble(field);
    // Zero is refused too, so a period that passes can be divided by.
    return value && *value > 0 ? value : std::nullopt;
}

// The smallest quota of the cgroup `path` under `root` and of each of its parents up to `root`
// (a limit on a parent bounds its children).
template <typename QuotaOf>
std::optional<double> smallestQuotaUpTo(const std::filesystem::path& root, const std::string& path, QuotaOf quotaOf)
{
    std::optional<double> smallest;
    // The leading slash has to go: joining an absolute path to `root` would replace `root`
    // altogether.
    std::filesystem::path relative = std::filesystem::path(path).relative_path();
    for (;;) {
        if (const std::optional<double> quota = quotaOf(root / relative))
            smallest = smallest ? std::min(*smallest, *quota) : *quota;
        // The test follows the lookup so that `root` itself is read as well: "/a/b" checks
        // root/a/b, root/a and then root.
        if (relative.empty())
            return smallest;
        relative = relative.parent_path();
    }
}

} // namespace

std::optional<double> quotaFromCpuMax(std::string_view cpuMax)
{
    // "<quota> <period>" in microseconds, the quota "max" when there is none.
    const std::string_view quota = nextField(cpuMax);
    const std::optional<double> period = positiveNumber(nextField(cpuMax));
    // "200000 100000" gives 2 processors, while "max 100000" gives no quota.
    if (quota == "max" || !period)
        return std::nullopt;
    const std::optional<double> microseconds = positiveNumber(quota);
    return microseconds ? std::optional<double>(*microseconds / *period) : std::nullopt;
}

// The arguments are whole file contents. nextField cuts off the trailing newline, which
// parseDouble would otherwise refuse.
std::optional<double> quotaFromCfs(std::string_view quotaMicroseconds, std::string_view periodMicroseconds)
{
    // A quota of -1 is none (and fails the parse of a non-negative number).
    const std::optional<double> quota = positiveNumber(nextField(quotaMicroseconds));
    const std::optional<double> period = positiveNumber(nextField(periodMicroseconds));
    return quota && period ? std::optional<double>(*quota / *period) : std::nullopt;
}

CgroupPaths cgroupPathsFromText(std::string_view procSelfCgroup)
{
    // One line per hierarchy: "<id>:<controllers>:<path>"; the unified one has id 0 and none.
    CgroupPaths paths;
    while (!procSelfCgroup.empty()) {
        const size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        const std::string_view line = procSelfCgroup.substr(0, end);
        // The last line may lack a newline, and removing more than the view holds is undefined,
        // hence the min.
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        const size_t first = line.find(':');
        // Only the first two colons separate fields, so a path that contains colons stays whole.
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (id == "0" && controllers.empty()) {
            paths.unified = path;
            continue;
        }
        while (!controllers.empty()) {
            const size_t comma = std::min(controllers.find(','), controllers.size());
            // Whole names are compared, so "cpu,cpuacct" matches through its first entry while
            // "cpuset" does not match.
            if (controllers.substr(0, comma) == "cpu")
                paths.cpuV1 = path;
            controllers.remove_prefix(std::min(comma + 1, controllers.size()));
        }
    }
    return paths;
}

int ProcessorLimits::usable() const
{
    int processors = std::clamp(allowed, 1, std::max(1, online));
    // A quota of 1.5 rounds up to 2 processors. The small subtraction keeps rounding noise just
    // above a whole number from adding one, and the cap at a million keeps the conversion within
    // int.
    if (quota && std::isfinite(*quota) && *quota > 0)
        processors = std::min(processors, int(std::ceil(std::min(*quota, 1e6) - 1e-9)));
    return std::max(1, processors);
}

ProcessorLimits processorLimitsNow()
{
    ProcessorLimits limits;
    // hardware_concurrency returns 0 when it cannot tell, which the clamp turns into 1.
    limits.online = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 1 << 20));
    limits.allowed = limits.online;
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the call fails, for instance because the kernel's mask is larger than cpu_set_t,
    // `allowed` stays at the online count.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        limits.allowed = std::min(CPU_COUNT(&set), limits.online);

    const CgroupPaths paths = cgroupPathsFromText(readFile("/proc/self/cgroup").value_or(std::string()));
    std::optional<double> quota;
    // Keeps the tightest quota over both cgroup versions and all mounts; a lookup that finds none
    // changes nothing.
    const auto lower = [&quota](std::optional<double> found) {
        if (found)
            quota = quota ? std::min(*quota, *found) : *found;
    };
    if (!paths.unified.empty()) {
        lower(smallestQuotaUpTo("/sys/fs/cgroup", paths.unified, [](const std::filesystem::path& folder) {
            const std::optional<std::string> text = readFile(folder / "cpu.max");
            return text ? quotaFromCpuMax(*text) : std::nullopt;
        }));
    }
    if (!paths.cpuV1.empty()) {
        // The controller may be mounted under either name. If both lead to the same folder, the
        // second pass finds the same minimum.
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            lower(smallestQuotaUpTo(mount, paths.cpuV1, [](const std::filesystem::path& folder) {
                const std::optional<std::string> quotaText = readFile(folder / "cpu.cfs_quota_us");
                const std::optional<std::string> periodText = readFile(folder / "cpu.cfs_period_us");
                return quotaText && periodText ? quotaFromCfs(*quotaText, *periodText) : std::nullopt;
            }));
        }
    }
    limits.quota = quota;
    return limits;
}

int availableProcessors()
{
    return processorLimitsNow().usable();
}

// Assumes the others' load is spread evenly over the online processors and returns the part that
// eats into ours. With 16 online, 8 allowed, a quota of 4 and 12 busy, 6 fall on ours and 2 stay
// free, so the result is 4 - 2 = 2. With only 4 busy, 6 would be free, the quota caps that at 4,
// and the result is 0.
double othersOnUsable(const ProcessorLimits& limits, double othersOnMachine)
{
    const double others = std::isfinite(othersOnMachine) ? std::max(0.0, othersOnMachine) : double(limits.online);
    const int online = std::max(1, limits.online);
    const int allowed = std::clamp(limits.allowed, 1, online);
    const double onOurs = others * double(allowed) / double(online);
    double free = std::max(0.0, double(allowed) - onOurs);
    if (limits.quota && std::isfinite(*limits.quota) && *limits.quota > 0)
        free = std::min(free, *limits.quota);
    return std::max(0.0, double(limits.usable()) - free);
}

std::optional<TaskState> taskStateFromStatLine(std::string_view statLine)
{
    // "tid (name) S ppid pgrp session ...": the name may hold spaces and parentheses.
    const size_t close = statLine.rfind(')');
    // The search runs from the end because the name itself may contain a closing parenthesis.
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = statLine.substr(close + 1);
    const std::string_view state = nextField(rest);
    // The parent and process group fields are skipped to reach the session.
    nextField(rest);
    nextField(rest);
    const std::string_view sessionField = nextField(rest);
    long session = -1;
    const auto [end, error] = std::from_chars(sessionField.data(), sessionField.data() + sessionField.size(), session);
    if (state.size() != 1 || error != std::errc() || end != sessionField.data() + sessionField.size() || session < 0)
        return std::nullopt;
    return TaskState{state[0], session};
}

RunnableGroups runnableGroups(const std::vector<TaskState>& tasks, long ownSession)
{
    RunnableGroups groups;
    std::vector<std::pair<long, int>> sessions;
    for (const TaskState& task : tasks) {
        if (!task.runnable())
            continue;
        // An own session of 0 is no match, so tasks of session 0 go to the next branch.
        if (task.session == ownSession && ownSession > 0) {
            ++groups.ownSession;
        } else if (task.session == 0) {
            // Tasks of session 0 are not pooled: each counts as a group of its own that wants one
            // processor.
            groups.otherSessions.push_back(1);
        } else {
            const auto found = std::find_if(sessions.begin(), sessions.end(),
                                            [&task](const auto& entry) { return entry.first == task.session; });
            if (found == sessions.end())
                sessions.emplace_back(task.session, 1);
            else
                ++found->second;
        }
    }
    for (const auto& entry : sessions)
        groups.otherSessions.push_back(entry.second);
    return groups;
}

// With 8 processors and two other groups wanting 1 and 6, the level starts at 8 / 3. The first
// group fits and takes 1, leaving 7 for two. The second wants more than 3.5, so it gets 3.5 and
// the others hold 4.5 in all.
double othersHoldByGroups(int processors, const RunnableGroups& groups)
{
    // Fill every group up to a common level: the groups that want less than the level take what
    // they want, and the level is what is left, shared by the rest and our group (which wants all).
    std::vector<int> wants;
    for (int count : groups.otherSessions) {
        if (count > 0)
            wants.push_back(count);
    }
    // Ascending order lets the loop stop at the first group above the level, since the later ones
    // want at least as much.
    std::sort(wants.begin(), wants.end());
    double left = double(std::max(1, processors));
    // The extra one is our own group, which is never removed, so the divisor stays at least 1.
    size_t sharing = wants.size() + 1;
    double held = 0;
    for (int want : wants) {
        const double level = left / double(sharing);
        if (double(want) > level)
            break;
        held += want;
        left -= want;
        --sharing;
    }
    // When every group was satisfied, `sharing` is 1 and this adds nothing.
    held += double(sharing - 1) * left / double(sharing);
    // Tasks of other processes in our own session compete inside our group's share, so they count
    // in full.
    return held + double(std::max(0, groups.ownSession));
}

double othersHold(int processors, double othersRunnable, const std::optional<RunnableGroups>& groups)
{
    // The group figure can only lower the plain count: a hold of 4.5 becomes 5, so 7 runnable
    // others count as 5 but 3 stay 3.
    const double others = std::isfinite(othersRunnable) ? std::max(0.0, othersRunnable) : double(processors);
    // A part of a processor that the groups leave us is time on a processor another group's task
    // shares: a team member there holds up the team's barriers as a busy processor does, so only
    // whole processors count as left (the groups' hold rounds up).
    return groups ? std::min(others, std::ceil(othersHoldByGroups(processors, *groups) - 1e-9)) : others;
}

namespace {

// The first line of a small file under /proc, read with plain system calls (a scan reads hundreds).
bool readSmallFile(int folder, const char* name, char* buffer, size_t size, std::string_view& text)
{
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = read(fd, buffer, size - 1);
    close(fd);
    // A task may end between the listing and the read; it is then skipped.
    if (got <= 0)
        return false;
    // The view points into the caller's buffer and holds only until the next read into it.
    text = std::string_view(buffer, size_t(got));
    return true;
}

bool isNumber(const char* name)
{
    // /proc also lists entries that are not processes. The empty name needs its own test, because
    // the search would find no wrong character in it.
    return *name != '\0' && std::string_view(name).find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<RunnableGroups> scanRunnableGroups()
{
    const std::string autogroup = readFile("/proc/sys/kernel/sched_autogroup_enabled").value_or(std::string());
    std::string_view flag = autogroup;
    // Sessions are scheduled as groups only while autogrouping is on. Without it no groups are
    // returned, and othersHold falls back to the plain count.
    if (nextField(flag) != "1")
        return std::nullopt;
    DIR* processes = opendir("/proc");
    if (!processes)
        return std::nullopt;
    const std::string ownPid = std::to_string(getpid());
    std::vector<TaskState> tasks;
    char buffer[512];
    while (const dirent* process = readdir(processes)) {
        // Our own threads are not other work, so the whole process is left out.
        if (!isNumber(process->d_name) || ownPid == process->d_name)
            continue;
        const int taskFolder = openat(dirfd(processes), (std::string(process->d_name) + "/task").c_str(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (taskFolder < 0)
            continue;
        // On success fdopendir takes over the descriptor and closedir closes it; on failure it is
        // still ours to close.
        if (DIR* threads = fdopendir(taskFolder)) {
            while (const dirent* thread = readdir(threads)) {
                std::string_view line;
                if (isNumber(thread->d_name)
                    && readSmallFile(dirfd(threads), (std::string(thread->d_name) + "/stat").c_str(), buffer, sizeof buffer, line)) {
                    if (const std::optional<TaskState> state = taskStateFromStatLine(line.substr(0, line.find('\n'))))
                        tasks.push_back(*state);
                }
            }
            closedir(threads);
        } else {
            close(taskFolder);
        }
    }
    closedir(processes);
    return runnableGroups(tasks, long(getsid(0)));
}

} // namespace

std::optional<RunnableGroups> runnableGroupsNow()
{
    // The sessions that keep processors busy change slowly (a build, a busy program), and the
    // scan takes milliseconds on a busy machine: it is taken again at most every two seconds,
    // while the runnable count it bounds is read fresh each time.
    static std::mutex mutex;
    static std::chrono::steady_clock::time_point scanned;
    static std::optional<RunnableGroups> groups;
    // The lock is held during the scan, so callers arriving together wait for one result instead
    // of each scanning.
    const std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    // A default time point means no scan has been made yet. A scan without a result is cached like
    // any other.
    if (scanned == std::chrono::steady_clock::time_point() || now - scanned > std::chrono::seconds(2)) {
        groups = scanRunnableGroups();
        scanned = now;
    }
    return groups;
}

double othersOnUsableNow(double othersRunnable)
{
    const ProcessorLimits limits = processorLimitsNow();
    // The hold is worked out for the whole machine first, since the runnable count covers all of
    // it, and only then scaled to the processors we may use.
    return othersOnUsable(limits, othersHold(limits.online, othersRunnable, runnableGroupsNow()));
}

int smallTeamNow()
{
    return smallTeam(availableProcessors(), othersOnUsableNow(busyNow()));
}

int chatTeam(int processors, double othersRunnable, int limit)
{
    const double others = std::isfinite(othersRunnable) ? std::max(0.0, othersRunnable) : double(processors);
    const int free = int(std::floor(double(processors) - others + 0.5));
    // Raising the limit to at least 1 keeps the clamp's bounds in order, as std::clamp requires.
    return std::clamp(free, 1, std::max(1, limit));
}

namespace {

// Threads of this process in state R (running or ready to run).
int ownRunnableThreads()
{
    int runnable = 0;
    const std::filesystem::path tasks("/proc/self/task");
    std::error_code error;
    // With the error code form, an unreadable folder yields an empty walk and a count of 0 instead
    // of an exception.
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
    // Our threads may start or stop around the machine reading, so the larger own count is taken
    // off: 5 runnable with 2 before and 3 after leave 2 others.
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
    // The median ignores a brief spike: looks of 1, 9 and 2 give 2. Failed looks are left out, and
    // an even number averages the middle two.
    std::sort(others.begin(), others.end());
    const size_t middle = others.size() / 2;
    return others.size() % 2 == 1 ? others[middle] : 0.5 * (others[middle - 1] + others[middle]);
}

std::optional<RunnableCounts> runnableCountsNow(std::optional<int> ownBefore)
{
    RunnableCounts counts;
    // A count handed over from the previous look saves one walk over our threads.
    counts.ownBefore = ownBefore ? *ownBefore : ownRunnableThreads();
    std::ifstream file("/proc/loadavg");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // Taken after the load line, so the two own counts bracket the machine's.
    counts.ownAfter = ownRunnableThreads();
    std::string_view rest = line;
    for (int field = 0; field < 3; ++field)
        nextField(rest);
    const std::string_view tasks = nextField(rest);
    const std::optional<double> runnable = parseDouble(tasks.substr(0, tasks.find('/')));
    if (!runnable)
        return std::nullopt;
    // Nothing is taken off for the reading thread here, because it is among the own threads that
    // othersRunnable subtracts.
    counts.machine = *runnable;
    return counts;
}

// The returned function carries its own state from look to look: each own count taken after one
// look serves as the one before the next.
RunnableLook looksInTurn()
{
    return [last = std::optional<int>(), started = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
        // Spacing runs from start to start, so time spent in the look itself counts towards the
        // wait. The first look does not wait.
        if (started)
            std::this_thread::sleep_until(*started + std::chrono::microseconds(lookSpacingMicroseconds));
        started = std::chrono::steady_clock::now();
        std::optional<RunnableCounts> counts = runnableCountsNow(last);
        // After a failed look there is no count to pass on, so the next one counts our threads
        // afresh.
        last = counts ? std::optional<int>(counts->ownAfter) : std::nullopt;
        return counts;
    };
}

double othersRunnableNow()
{
    return othersOnUsableNow(othersRunnableFrom(looksInTurn()));
}

// Starts at the full limit, which holds until the first reading. Without a reader of its own it
// uses othersRunnableNow, which may sleep between looks.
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
    // A negative `m_others` means no reading has been used yet, so the first one is taken at once
    // whatever the elapsed time.
    if (m_others >= 0 && m_secondsSinceReading < interval)
        return m_threads;
    const bool stale = m_others < 0 || m_secondsSinceReading > staleAfter;
    m_secondsSinceReading = 0;
    const double reading = std::isfinite(othersRunnable) ? std::max(0.0, othersRunnable) : double(m_processors);
    // Averaging damps jumps: from 4 others, readings of 0 give 2 and then 1. After a gap of more
    // than a second the new reading counts alone.
    m_others = stale ? reading : 0.5 * m_others + 0.5 * reading;
    m_threads = chatTeam(m_processors, m_others, m_limit);
    return m_threads;
}

int ChatTeamFollower::threads()
{
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
    // Zero marks the first call, which has no earlier time to measure from.
    const double elapsed = m_lastReadingNanoseconds == 0 ? 0.0 : double(now - m_lastReadingNanoseconds) / 1e9;
    m_lastReadingNanoseconds = now;
    // Repeats the interval test of threadsAfter before the load is read, so a costly reading is
    // not taken only to be ignored. The 0.25 has to stay equal to the interval there.
    if (m_others >= 0 && m_secondsSinceReading + elapsed < 0.25) {
        m_secondsSinceReading += elapsed;
        return m_threads;
    }
    // Only the time since the last call is passed, because threadsAfter adds it to the seconds
    // already gathered above.
    return threadsAfter(elapsed, m_readLoad());
}

} // namespace pellora::ComputeTeams
