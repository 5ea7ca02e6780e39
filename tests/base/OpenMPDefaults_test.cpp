/*
 * Checks the start-up defaults for OpenMP in two ways. The table calls missingEntry directly with
 * made-up environments. The other tests start a small program that carries the app's start-up hook
 * and read back its arguments, its tunables and what the OpenMP runtime reports, since the runtime
 * reads its settings as it loads and a test already running can't show that.
 */
#include "base/OpenMPDefaults.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using pellora::OpenMPDefaults::missingEntry;
using pellora::OpenMPDefaults::spinCountEntry;

TEST(OpenMPDefaults, theDefaultGoesOnlyWhereTheUserChoseNoWaiting)
{
    const struct {
        std::vector<const char*> environment;
        // Null where the user has already set the waiting, so that nothing is added.
        const char* added;
    } cases[] = {
        {{}, spinCountEntry},
        {{"HOME=/home/ada", "OMP_NUM_THREADS=3"}, spinCountEntry},
        // Names that only begin like the user's settings are not theirs.
        {{"OMP_WAIT_POLICY_X=active", "GOMP_SPINCOUNTER=1"}, spinCountEntry},
        {{"HOME=/home/ada", "OMP_WAIT_POLICY=active"}, nullptr},
        {{"GOMP_SPINCOUNT=300000"}, nullptr},
        {{"OMP_WAIT_POLICY="}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<const char*> environment = c.environment;
        environment.push_back(nullptr);
        // Null compares equal only to null, so one check serves the rows with and without an added
        // entry.
        EXPECT_STREQ(missingEntry(environment.data()), c.added);
    }
    EXPECT_STREQ(missingEntry(nullptr), spinCountEntry);
}

namespace {

// The probe's two output channels, kept apart: its arguments and tunables come on standard output,
// the runtime's own report on standard error.
struct ProbeRun {
    QString arguments;
    QString runtime;
};

// Runs a program that carries the app's start-up hook and links the OpenMP runtime.
ProbeRun runProbe(const QStringList& extraEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings of the machine that runs the tests would count as the user's choice and hide the
    // defaults, so they are taken out before the test's own entries go in.
    environment.remove(QStringLiteral("OMP_WAIT_POLICY"));
    environment.remove(QStringLiteral("GOMP_SPINCOUNT"));
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    // Splits at the first "=" only, as a tunable has another in its value:
    // "GLIBC_TUNABLES=glibc.malloc.hugetlb=0" gives the value "glibc.malloc.hugetlb=0".
    for (const QString& entry : extraEnvironment)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The argument with a space shows whether arguments come through the restart whole; split up,
    // it would print as two lines.
    probe.start(QStringLiteral(PELLORA_OPENMP_DEFAULTS_PROBE), {QStringLiteral("--first"), QStringLiteral("two words")});
    if (!probe.waitForFinished(30000)) {
        // Ends a hanging probe and waits for it, so that no process is left running when the
        // QProcess is destroyed.
        probe.kill();
        probe.waitForFinished(5000);
        ADD_FAILURE() << "the probe did not finish in 30 s";
        return {};
    }
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    return {QString::fromLocal8Bit(probe.readAllStandardOutput()), QString::fromLocal8Bit(probe.readAllStandardError())};
}

} // namespace

TEST(OpenMPDefaults, theRuntimeReadsTheDefaultWhenTheProgramStarts)
{
    const ProbeRun run = runProbe({});
    EXPECT_TRUE(run.runtime.contains(QStringLiteral("GOMP_SPINCOUNT = '10000'"))) << run.runtime.toStdString();
    // Started again once with the same arguments, and with huge heap pages asked for.
    EXPECT_EQ(run.arguments,
              QStringLiteral("argument: --first\nargument: two words\ntunables: glibc.malloc.hugetlb=1\n"));
}

TEST(OpenMPDefaults, aUsersOwnHeapChoiceIsKeptWhileTheWaitingDefaultIsAdded)
{
    const ProbeRun run = runProbe({QStringLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=0")});
    EXPECT_TRUE(run.runtime.contains(QStringLiteral("GOMP_SPINCOUNT = '10000'"))) << run.runtime.toStdString();
    // The tunables are printed last, so matching the end also shows that nothing was appended to
    // the user's value.
    EXPECT_TRUE(run.arguments.endsWith(QStringLiteral("tunables: glibc.malloc.hugetlb=0\n"))) << run.arguments.toStdString();
}

TEST(OpenMPDefaults, aUsersOwnWaitingIsKept)
{
    const struct {
        const char* setting;
        // What the runtime's report must contain; a passive policy, for example, shows as a spin
        // count of 0.
        const char* runtimeSays;
    } cases[] = {
        {"OMP_WAIT_POLICY=passive", "GOMP_SPINCOUNT = '0'"},
        {"OMP_WAIT_POLICY=active", "OMP_WAIT_POLICY = 'ACTIVE'"},
        {"GOMP_SPINCOUNT=123", "GOMP_SPINCOUNT = '123'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const ProbeRun run = runProbe({QString::fromLatin1(c.setting)});
        EXPECT_TRUE(run.runtime.contains(QString::fromLatin1(c.runtimeSays))) << run.runtime.toStdString();
        // Just the beginning is compared, because the tunables that follow aren't this test's
        // concern.
        EXPECT_TRUE(run.arguments.startsWith(QStringLiteral("argument: --first\nargument: two words\n")));
    }
}
