/*
 * Checks that the shared store stays in memory under the test harness and otherwise uses the
 * default path. The shared outcome is kept for the life of the process, so that check runs in a
 * child with its own environment, and the parent judges it by exit code and output. The last test
 * only asks for configurations and opens no store.
 */
#include "store/SharedStore.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "support/TestChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace pellora {
namespace {

constexpr char childSwitch[] = "PELLORA_STORE_HARNESS_CHILD";

// Runs in a child process whose environment holds the test-harness variable with an empty value.
TEST(SharedStoreHarnessChild, KeepsTheStoreInMemory)
{
    // Only the variable's presence counts, so an ordinary run of the suite skips this test.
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
    // An empty path would make the next check pass without proving anything.
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    // The whole folder is listed, so a side file left beside the store would fail too; a folder
    // that was never created also gives an empty list.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(SharedStoreTest, UnderTheTestHarnessTheStoreIsInMemoryAndCreatesNoFile)
{
    const auto child = test::startTestChild(QStringLiteral("SharedStoreHarnessChild.*"),
                                            { { QStringLiteral("XCTestConfigurationFilePath"), QString() }, // present, empty
                                              { QString::fromLatin1(childSwitch), QStringLiteral("1") } });
    ASSERT_TRUE(child->waitForFinished(60000));
    const QByteArray output = child->readAllStandardOutput() + child->readAllStandardError();
    EXPECT_EQ(child->exitCode(), 0) << output.constData();
    // Exit code 0 is not enough: a skipped test also exits with 0, but then the summary counts 0
    // passed tests.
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
