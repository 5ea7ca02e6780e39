#include "base/StallProbe.h"

#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>

using pellora::StallProbe;
using pellora::test::processEventsUntil;
using pellora::test::TemporaryFolder;

namespace {

double monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Keeps this thread from its event loop for `ms`, as a long piece of work on the GUI thread does.
void holdThread(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
}

QList<QByteArrayList> linesOf(const QString& path)
{
    QFile file(path);
    QList<QByteArrayList> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << line.split(' ');
    return lines;
}

struct Gap {
    double ms;
    double end;
    double busy;
};

std::vector<Gap> gapsIn(const QString& path)
{
    std::vector<Gap> gaps;
    for (const QByteArrayList& fields : linesOf(path))
        if (fields.size() == 6 && fields[0] == "gap" && fields[2] == "end" && fields[4] == "busy")
            gaps.push_back({fields[1].toDouble(), fields[3].toDouble(), fields[5].toDouble()});
    return gaps;
}

// An environment variable set for one test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~ScopedVariable() { qunsetenv(m_name); }

private:
    const char* m_name;
};

TEST(StallProbe, IsOffUnlessTheEnvironmentNamesAFile)
{
    qunsetenv("PELLORA_STALL_PROBE");
    EXPECT_TRUE(StallProbe::fromEnvironment() == nullptr);
    const ScopedVariable empty("PELLORA_STALL_PROBE", "");
    EXPECT_TRUE(StallProbe::fromEnvironment() == nullptr);
}

TEST(StallProbe, AFileItCannotWriteLeavesItOffWithTheReason)
{
    TemporaryFolder folder;
    StallProbe probe(folder.filePath(QStringLiteral("no-such-folder/stalls.txt")), 5);
    QString error;
    EXPECT_FALSE(probe.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("no-such-folder/stalls.txt"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be written"))) << error.toStdString();

    const ScopedVariable named("PELLORA_STALL_PROBE", QFile::encodeName(folder.filePath(QStringLiteral("none/x"))));
    EXPECT_TRUE(StallProbe::fromEnvironment() == nullptr);
}

// A thread held from its loop shows as one gap at least as long as the hold, timed on the
// monotonic clock a driver outside the app reads; the file says where it starts and stops.
TEST(StallProbe, WritesAGapAtLeastAsLongAsTheThreadWasHeld)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("stalls.txt"));
    const ScopedVariable named("PELLORA_STALL_PROBE", QFile::encodeName(path));
    const ScopedVariable threshold("PELLORA_STALL_PROBE_THRESHOLD_MS", "40");
    std::optional<double> before;
    double after = 0;
    {
        auto probe = StallProbe::fromEnvironment();
        ASSERT_TRUE(probe != nullptr);
        // A few ticks first, so the hold falls between two of them.
        const double started = monotonicNow();
        ASSERT_TRUE(processEventsUntil([&] { return monotonicNow() - started > 0.05; }));
        before = monotonicNow();
        holdThread(60);
        after = monotonicNow();
        ASSERT_TRUE(processEventsUntil([&] {
            for (const Gap& gap : gapsIn(path))
                if (gap.end >= *before)
                    return true;
            return false;
        }));
    }
    const QList<QByteArrayList> lines = linesOf(path);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front().value(0), "start");
    EXPECT_EQ(lines.front().value(2), "threshold");
    EXPECT_EQ(lines.front().value(3).toDouble(), 40.0);
    EXPECT_EQ(lines.back().value(0), "stop");
    EXPECT_EQ(lines.back().value(2), "ticks");
    EXPECT_GT(lines.back().value(3).toLongLong(), 0);
    EXPECT_EQ(lines.back().value(4), "longest");

    bool found = false;
    for (const Gap& gap : gapsIn(path)) {
        EXPECT_GE(gap.ms, 40.0) << "a gap under the threshold was written";
        if (gap.end < *before)
            continue; // the machine's own, before the hold
        found = true;
        EXPECT_GE(gap.ms, 59.0);
        EXPECT_GE(gap.end, after);
        EXPECT_GE(gap.busy, 0.0);
        EXPECT_LE(gap.busy, gap.ms + 1.0);
        EXPECT_GE(lines.back().value(5).toDouble(), gap.ms);
        break;
    }
    EXPECT_TRUE(found) << "no gap written for the hold";
}

} // namespace
