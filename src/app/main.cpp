// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/AppServices.h"
#include "app/views/AppIcon.h"
#include "app/views/Appearance.h"
#include "app/views/FirstPaint.h"
#include "app/views/LaunchWork.h"
#include "app/views/MainWindow.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/Settings.h"
#include "base/TestHarness.h"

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

    // The launch work runs on a later turn of the event loop, once everything below exists.
    std::function<void()> launchWork;
    pellora::DefaultServiceFactory factory([&launchWork] { launchWork(); });
    pellora::AppServices services(settings, factory, runningTests);

    // Each window's content plugs in here; until one does, its window shows a placeholder, e.g.
    //   contents.chat = [](const pellora::WindowContentContext& c) { return new ChatView(c.services.chatViewModel()); };
    pellora::WindowContents contents;
    pellora::WindowManager windows(services, contents, announcer, runningTests,
                                   [&services] { pellora::applyAppearance(services.appearanceMode()); });
    // The settings window only stores the choice; the app follows it at once.
    QObject::connect(&settings, &pellora::Settings::changed, &app, [&services](const QString& key) {
        if (key == pellora::SettingsKey::appearanceMode)
            pellora::applyAppearance(services.appearanceMode());
    });
    pellora::LaunchWork launch(settings, windows.commands());
    launchWork = [&launch] { launch.run(); };
    pellora::afterFirstPaint(*windows.newMainWindow(), [&services] { services.warmUpRetrieval(); });
    return QApplication::exec();
}
