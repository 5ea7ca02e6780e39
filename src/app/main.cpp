// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/views/MainWindow.h"
#include "base/TestHarness.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora AI"));
    QApplication::setOrganizationName(QStringLiteral("Pellora"));
    QApplication::setDesktopFileName(QStringLiteral("pellora"));

    pellora::MainWindow window(pellora::isRunningUnderTestHarness());
    window.show();
    return QApplication::exec();
}
