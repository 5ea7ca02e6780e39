// The session ends the app with SIGTERM at logout (a terminal with SIGINT or SIGHUP): the change
// typed just before must still reach the store. Runs the app's quit path in a child process of
// this test executable and signals it for real.
#include "platform/TerminationSignals.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/Deadline.h"
#include "support/TestChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace pellora {
namespace {

constexpr char storeVariable[] = "PELLORA_SIGNAL_CHILD_STORE";

TEST(QuitOnTerminationSignalChild, SavesWhatIsPendingWhenTheEventLoopEnds)
{
    if (!qEnvironmentVariableIsSet(storeVariable))
        GTEST_SKIP() << "runs only as the child of QuitOnTerminationSignalTest";
    auto result = test::openFileStore(qEnvironmentVariable(storeVariable)); // autosave off
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    const TerminationSignals termination;
    ASSERT_TRUE(termination.isInstalled());
    result.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("typed just before logout")));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // A signal that never comes ends the loop with a failure instead of holding the parent.
    QTimer::singleShot(test::waitLimit, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "no termination signal came";
}

TEST(QuitOnTerminationSignalTest, APendingChangeIsSavedWhenTheProcessIsAskedToStop)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        test::TemporaryFolder folder;
        const QString path = folder.filePath(QStringLiteral("default.store"));
        const auto child = test::startTestChild(QStringLiteral("QuitOnTerminationSignalChild.*"),
                                                {{QString::fromLatin1(storeVariable), path}});
        ASSERT_TRUE(child->waitForStarted(60000));
        while (!child->readAllStandardOutput().contains("ready"))
            ASSERT_TRUE(child->waitForReadyRead(60000)) << child->readAllStandardError().constData();

        ::kill(static_cast<pid_t>(child->processId()), signalNumber);
        ASSERT_TRUE(child->waitForFinished(60000));

        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << "ended by the signal instead of quitting";
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().constData();
        auto reopened = test::openFileStore(path);
        ASSERT_TRUE(reopened.isOpen());
        const auto notes = reopened.container->mainContext().fetch<Note>();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes.front()->bodyText(), QStringLiteral("typed just before logout"));
    }
}

} // namespace
} // namespace pellora
