#include "store/SharedStore.h"

#include "store/ModelContext.h"
#include "store/Note.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace pellora {
namespace {

constexpr char childSwitch[] = "PELLORA_STORE_HARNESS_CHILD";

// Runs in a child process whose environment holds the test-harness variable with an empty value.
TEST(SharedStoreHarnessChild, KeepsTheStoreInMemory)
{
    if (!qEnvironmentVariableIsSet(childSwitch))
        GTEST_SKIP() << "runs only as the child of UnderTheTestHarnessTheStoreIsInMemoryAndCreatesNoFile";

    ASSERT_TRUE(isRunningTests());
    const ModelContainerResult& outcome = sharedModelContainer();
    ASSERT_TRUE(outcome.isOpen());
    EXPECT_TRUE(outcome.container->configuration().isStoredInMemoryOnly);
    EXPECT_EQ(&sharedModelContainer(), &outcome) << "the outcome is kept, not made again";
    EXPECT_EQ(sharedModelContainer().container, outcome.container);

    auto& context = outcome.container->mainContext();
    context.insert(std::make_unique<Note>(QStringLiteral("in memory")));
    ASSERT_TRUE(context.save());

    const QString path = defaultStorePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(SharedStoreTest, UnderTheTestHarnessTheStoreIsInMemoryAndCreatesNoFile)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XCTestConfigurationFilePath"), QString()); // present, empty
    environment.insert(QString::fromLatin1(childSwitch), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=SharedStoreHarnessChild.*"), QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(SharedStoreTest, ConfigurationFollowsTheHarnessSwitch)
{
    const StoreConfiguration underTests = storeConfiguration(true);
    EXPECT_TRUE(underTests.isStoredInMemoryOnly);
    const StoreConfiguration normal = storeConfiguration(false);
    EXPECT_FALSE(normal.isStoredInMemoryOnly);
    EXPECT_EQ(QFileInfo(normal.path).fileName(), QStringLiteral("default.store"));
    EXPECT_EQ(normal.path, defaultStorePath());
}

} // namespace
} // namespace pellora
