/*
 * Measures how late a 1 ms timer fires on the thread that runs the probe, as a sign that its event
 * loop was blocked, and logs each delay that reaches the threshold. start() opens the file and
 * sets the baselines before the timer runs; tick() then compares the wall and processor clocks
 * with the previous readings and renews them. The destructor adds the totals, but only if the file
 * was opened.
 */
#include "base/StallProbe.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace pellora {

namespace {

constexpr qint64 kTickNs = 1'000'000;

// This thread's processor time.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Now on the monotonic clock, in seconds.
QByteArray monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QByteArray::number(double(now.tv_sec) + now.tv_nsec / 1e9, 'f', 6);
}

QByteArray milliseconds(qint64 ns)
{
    return QByteArray::number(ns / 1e6, 'f', 3);
}

} // namespace

std::unique_ptr<StallProbe> StallProbe::fromEnvironment()
{
    const QString path = qEnvironmentVariable("PELLORA_STALL_PROBE");
    if (path.isEmpty())
        return nullptr;
    bool given = false;
    const int threshold = qEnvironmentVariableIntValue("PELLORA_STALL_PROBE_THRESHOLD_MS", &given);
    // An unset or non-numeric threshold gives the default, while 0 or a negative number is raised
    // to 1.
    auto probe = std::make_unique<StallProbe>(path, given ? std::max(threshold, 1) : kDefaultThresholdMs);
    if (QString error; !probe->start(&error)) {
        std::fprintf(stderr, "The stall probe is off: %s\n", qPrintable(error));
        return nullptr;
    }
    return probe;
}

StallProbe::StallProbe(const QString& path, int thresholdMs)
    : m_file(path), m_thresholdNs(qint64(thresholdMs) * 1'000'000)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::tick);
}

StallProbe::~StallProbe()
{
    if (m_file.isOpen())
        writeLine("stop " + monotonicSeconds() + " ticks " + QByteArray::number(m_ticks) + " longest "
                  + milliseconds(m_longest));
}

bool StallProbe::start(QString* error)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error != nullptr)
            *error = QStringLiteral("\"%1\" cannot be written: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    writeLine("start " + monotonicSeconds() + " threshold " + milliseconds(m_thresholdNs));
    // The clock restarts from zero, so m_lastTick must be 0 and the processor time read here, or
    // the first gap would be measured from a stale point.
    m_clock.start();
    m_lastTick = 0;
    m_lastCpu = threadCpuNs();
    m_timer.start();
    return true;
}

void StallProbe::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    // Ticks 7.2 ms apart give a gap of 6.2 ms, which a 5 ms threshold logs. An early tick gives a
    // negative gap, which cannot lower m_longest.
    const qint64 gap = now - m_lastTick - kTickNs;
    ++m_ticks;
    m_longest = std::max(m_longest, gap);
    if (gap >= m_thresholdNs)
        writeLine("gap " + milliseconds(gap) + " end " + monotonicSeconds() + " busy " + milliseconds(cpu - m_lastCpu));
    // Read again after writing, so that the line's own cost is not counted in the next gap.
    m_lastTick = m_clock.nsecsElapsed();
    m_lastCpu = threadCpuNs();
}

void StallProbe::writeLine(const QByteArray& line)
{
    m_file.write(line + '\n');
}

} // namespace pellora
