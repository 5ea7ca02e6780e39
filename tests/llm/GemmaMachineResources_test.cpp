/*
 * Compares the processor count and installed memory that MachineResources reports with what the
 * Linux kernel says, by reading the affinity mask and /proc/meminfo directly.
 */
#include "llm/MachineResources.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sched.h>

namespace pellora {
namespace {

TEST(MachineResources, processorCountFollowsTheAffinityMask)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(MachineResources::processorCount(), CPU_COUNT(&original));

    // Limited to one processor (as `taskset` or a container would), the model gets one thread.
    int first = 0;
    // The lowest processor the mask allows, which need not be 0: with a mask of {2, 3} this stops
    // at 2.
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int64_t limited = MachineResources::processorCount();
    // Restored before the result is judged, so later tests in this process have all their
    // processors again.
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(limited, 1);
}

TEST(MachineResources, physicalMemoryIsTheInstalledTotal)
{
    QFile meminfo("/proc/meminfo");
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(meminfo.readAll());
    const QRegularExpressionMatch total = QRegularExpression(R"(MemTotal:\s+(\d+) kB)").match(text);
    ASSERT_TRUE(total.hasMatch());
    // The kernel's kB are units of 1024 bytes.
    EXPECT_EQ(MachineResources::physicalMemoryBytes(), total.captured(1).toULongLong() * 1024);
}

} // namespace
} // namespace pellora
