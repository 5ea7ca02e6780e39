// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/AppServices.h"
#include "app/views/AppIcon.h"
#include "app/views/Appearance.h"
#include "app/views/FirstPaint.h"
#include "app/views/MainContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/Settings.h"
#include "base/TestHarness.h"
#include "integrations/NoteSearchIndex.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The store's folder depends on these names, so they are set before it opens.
    QApplication::setApplicationName(QStringLiteral("Pellora AI"));
    QApplication::setOrganizationName(QStringLiteral("Pellora"));
    QApplication::setApplicationVersion(QStringLiteral(PELLORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pellora"));
    QApplication::setWindowIcon(pellora::appIcon());
    // Windows close on their own; the window manager decides when the app ends.
    QApplication::setQuitOnLastWindowClosed(false);

    const bool runningTests = pellora::isRunningUnderTestHarness();
    pellora::Settings& settings = pellora::Settings::shared();
    pellora::Announcer announcer;

    pellora::DefaultServiceFactory factory([] { /* hot key and update check: launch work */ });
    pellora::AppServices services(settings, factory, runningTests);

    // The notes the desktop's search can find; every main window keeps it current.
    pellora::NoteSearchIndex searchIndex;

    pellora::WindowContents contents;
    // The note pane plugs in here as the last argument (a NotePaneFactory).
    contents.mainContent = [&searchIndex](const pellora::MainContentContext& context) -> QWidget* {
        return new pellora::MainContentView(context, &searchIndex, {});
    };
    pellora::WindowManager windows(services, contents, announcer, runningTests,
                                   [&services] { pellora::applyAppearance(services.appearanceMode()); });
    pellora::afterFirstPaint(*windows.newMainWindow(), [&services] { services.warmUpRetrieval(); });
    return QApplication::exec();
}
