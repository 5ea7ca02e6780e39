#pragma once

// Helpers shared by the benchmarks: their main's run, a thread's processor time, the child process that generates a
// library, random words and bytes with a fixed seed, and the process's memory figures.

#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>
#include <time.h>

namespace pellora::bench {

// The calling thread's own processor time: what a step costs the GUI thread, whatever else the
// machine runs.
inline double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs both sides of a comparison, the one that goes first changing from call to call, so a
// drifting machine load favours neither.
template <typename Ours, typename Theirs>
void inTurns(bool& oursFirst, Ours&& ours, Theirs&& theirs)
{
    if (oursFirst) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
    oursFirst = !oursFirst;
}

// Runs the benchmarks the command line selects; 1 when it holds an argument nobody knows.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The same, inside an application of class App (QGuiApplication, QApplication) on the offscreen
// platform unless another is named.
template <typename App>
int runOffscreenBenchmarks(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    return runBenchmarks(argc, argv);
}

// Runs this benchmark's own executable again with `arguments`, its output shown, to make the
// data in a process of its own (so the measuring process's memory shows only the measured work).
// True when the child finished with status 0.
inline bool runSelf(const QStringList& arguments, const std::optional<QProcessEnvironment>& environment = std::nullopt)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    if (environment)
        child.setProcessEnvironment(*environment);
    child.start(QStringLiteral("/proc/self/exe"), arguments);
    return child.waitForFinished(-1) && child.exitCode() == 0;
}

// `count` words of a small note-like vocabulary.
inline QString randomWords(QRandomGenerator& random, int count)
{
    static const char* vocabulary[] = { "meeting", "budget", "garden", "travel", "review", "draft", "kitchen", "project",
                                        "notes", "plan", "call", "invoice", "summer", "design", "list", "ideas" };
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(vocabulary[random.bounded(static_cast<int>(std::size(vocabulary)))]);
    return out.join(QLatin1Char(' '));
}

// One paragraph of `count` words from the same vocabulary, in sentences of 4 to 23 words.
inline QString randomSentences(QRandomGenerator& random, int count)
{
    QString paragraph;
    while (count > 0) {
        const int length = std::min(count, 4 + static_cast<int>(random.bounded(20)));
        QString sentence = randomWords(random, length);
        sentence[0] = sentence[0].toUpper();
        paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + sentence + QLatin1Char('.');
        count -= length;
    }
    return paragraph;
}

// `size` random bytes (a multiple of 4).
inline QByteArray randomBytes(QRandomGenerator& random, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// The process's memory figures, as the tests read them.
using test::resetPeakMemory;
using test::statusMegabytes;

} // namespace pellora::bench
