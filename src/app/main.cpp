// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/views/MainWindow.h"
#include "base/TestHarness.h"
#include "platform/TerminationSignals.h"
#include "store/SharedStore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The store's folder depends on these names, so they are set before it opens.
    QApplication::setApplicationName(QStringLiteral("Pellora AI"));
    QApplication::setOrganizationName(QStringLiteral("Pellora"));
    QApplication::setDesktopFileName(QStringLiteral("pellora"));
    // Logout's SIGTERM (and SIGINT, SIGHUP) quit the normal way, so the quit-time save runs.
    const pellora::TerminationSignals terminationSignals;

    // Opened once; the outcome (store or error) lasts for the life of the process.
    const pellora::ModelContainerResult& store = pellora::sharedModelContainer();

    pellora::MainWindow window(store, pellora::isRunningUnderTestHarness());
    window.show();
    return QApplication::exec();
}
