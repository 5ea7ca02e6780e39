#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <memory>

namespace pellora {

// A measuring aid for the window's responsiveness, off unless asked for: a precise 1 ms timer on
// the thread that makes it (the GUI thread) and, for every gap between two of its ticks longer
// than a threshold, one line in a file. A gap is the time the thread could not run its event loop
// (paint, take a key); the bench driver (bench/scripts/real_app_stalls.py) reads the file.
//
//   PELLORA_STALL_PROBE=<file>              turns it on; the file is replaced
//   PELLORA_STALL_PROBE_THRESHOLD_MS=<ms>   shortest gap written (default 5, at least 1)
//
// The file's lines, times in seconds on the monotonic clock (CLOCK_MONOTONIC, Python's
// time.monotonic()):
//   start <s> threshold <ms>
//   gap <ms> end <s> busy <ms>      the gap less the timer's 1 ms; busy: the thread's own
//                                   processor time in it (the rest was the scheduler's)
//   stop <s> ticks <n> longest <ms>
// Each line is written when it happens, so a file of an app ended by a signal still holds them.
class StallProbe : public QObject {
public:
    // The probe the environment asks for, started; none when it asks for none, or when the file
    // cannot be written (said on stderr).
    static std::unique_ptr<StallProbe> fromEnvironment();

    // A probe writing to `path`; start() begins the ticks.
    StallProbe(const QString& path, int thresholdMs);
    ~StallProbe() override;

    // Opens the file and starts the ticks; false with the reason in `error` when the file cannot
    // be written.
    bool start(QString* error);

    static constexpr int kDefaultThresholdMs = 5;

private:
    void tick();
    void writeLine(const QByteArray& line);

    // Everything below is touched on the thread that made the probe only.
    QFile m_file;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_thresholdNs;
    qint64 m_lastTick = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_ticks = 0;
};

} // namespace pellora
