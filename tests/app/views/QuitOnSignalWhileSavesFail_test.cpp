// Logout (SIGTERM) while the store refuses every save: the app cannot wait for an answer to
// "Couldn't Save Your Notes". It tries the save once, writes what it could not save to the log
// and ends, also when the question of a quit the user started is already open. Runs the quit
// path in a child process of this test executable and signals it for real.
#include "app/views/QuitGuard.h"
#include "platform/TerminationSignals.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreError.h"
#include "store/StoreTestSupport.h"
#include "support/Deadline.h"
#include "support/TestChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <cstdio>

namespace pellora {
namespace {

constexpr char storeVariable[] = "PELLORA_QUIT_SIGNAL_STORE";
constexpr char askedFirstVariable[] = "PELLORA_QUIT_SIGNAL_ASKED_FIRST";

void sayReady()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

TEST(QuitOnSignalWhileSavesFailChild, EndsWithoutWaitingForAnAnswer)
{
    if (!qEnvironmentVariableIsSet(storeVariable))
        GTEST_SKIP() << "runs only as the child of QuitOnSignalWhileSavesFail";
    auto store = test::openFileStore(qEnvironmentVariable(storeVariable)); // autosave off
    ASSERT_TRUE(store.isOpen()) << store.error->message.toStdString();
    ModelContext& context = store.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("stored")));
    ASSERT_TRUE(context.save());
    // The disk is full from here on, and a change waits that needs room.
    ASSERT_TRUE(StoreTestAccess::connection(context).execute(QStringLiteral("PRAGMA max_page_count = 1")));
    note->setRichTextData(QByteArray(256 * 1024, 'x'));

    QuitGuard guard(store); // asks with the app's own message box
    const TerminationSignals termination([&guard](int) { guard.quitOnTerminationSignal(); });
    ASSERT_TRUE(termination.isInstalled());
    QTimer askedYet;
    if (qEnvironmentVariable(askedFirstVariable) == QLatin1String("1")) {
        // The user quit first: the question is open when the signal comes.
        QTimer::singleShot(0, &guard, [&guard] { guard.quitApplication(); });
        QObject::connect(&askedYet, &QTimer::timeout, &askedYet, [&askedYet] {
            const auto windows = QApplication::topLevelWidgets();
            if (std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
                    return qobject_cast<const QMessageBox*>(window) != nullptr && window->isVisible();
                })) {
                askedYet.stop();
                sayReady();
            }
        });
        askedYet.start(20);
    } else {
        sayReady();
    }
    // A signal that never comes ends the loop with a failure instead of holding the parent.
    QTimer::singleShot(test::waitLimit, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "no termination signal came";
}

TEST(QuitOnSignalWhileSavesFail, TheAppEndsAndLogsWhatItCouldNotSave)
{
    for (const bool askedFirst : { false, true }) {
        SCOPED_TRACE(askedFirst ? "the quit's question is open" : "saves fail in the background");
        test::TemporaryFolder folder;
        const auto child = test::startTestChild(
            QStringLiteral("QuitOnSignalWhileSavesFailChild.*"),
            { { QString::fromLatin1(storeVariable), folder.filePath(QStringLiteral("default.store")) },
              { QString::fromLatin1(askedFirstVariable), askedFirst ? QStringLiteral("1") : QStringLiteral("0") } });
        ASSERT_TRUE(child->waitForStarted(60'000));
        while (!child->readAllStandardOutput().contains("ready"))
            ASSERT_TRUE(child->waitForReadyRead(60'000)) << child->readAllStandardError().constData();

        ::kill(static_cast<pid_t>(child->processId()), SIGTERM);
        const bool ended = child->waitForFinished(30'000);
        if (!ended) {
            child->kill();
            child->waitForFinished(30'000);
        }
        ASSERT_TRUE(ended) << "still running 30 s after SIGTERM";
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << "ended by the signal instead of quitting";
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().constData();
        const QString log = QString::fromUtf8(child->readAllStandardError());
        EXPECT_TRUE(log.contains(QStringLiteral("Quitting on a termination signal with changes that couldn't be saved: ")
                                 + saveFailureSentence(StoreFailure::diskFull)))
            << log.toStdString();
    }
}

} // namespace
} // namespace pellora
