// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/AppServices.h"
#include "app/views/AppCommands.h"
#include "app/views/AppIcon.h"
#include "app/views/Appearance.h"
#include "app/views/FirstPaint.h"
#include "app/views/MainContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/Settings.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/TestHarness.h"
#include "chat/views/MacChatWindowView.h"
#include "integrations/DesktopBus.h"
#include "integrations/ModelDownloadServiceDownloads.h"
#include "integrations/NoteSearchIndex.h"
#include "integrations/views/OnboardingView.h"
#include "integrations/views/QuickCaptureController.h"
#include "store/ModelContainer.h"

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

    pellora::ModelDownloadServiceDownloads chatModelDownloads(services.modelDownloadService());

    pellora::WindowContents contents;
    contents.chat = [](const pellora::WindowContentContext& context) -> QWidget* {
        return new pellora::MacChatWindowView(context.services.chatViewModel(),
                                              &context.services.modelDownloadService(),
                                              &context.store.mainContext());
    };
    contents.onboarding = [&chatModelDownloads](const pellora::OnboardingContext& context) -> QWidget* {
        auto* onboarding = new pellora::OnboardingView(chatModelDownloads, context.services.settings());
        QObject::connect(onboarding, &pellora::OnboardingView::completed, onboarding, context.complete);
        return onboarding;
    };
    // The note pane plugs in here as the last argument (a NotePaneFactory).
    contents.mainContent = [](const pellora::MainContentContext& context) -> QWidget* {
        return new pellora::MainContentView(context, &context.services.noteSearchIndex(), {});
    };
    pellora::WindowManager windows(services, contents, announcer, runningTests,
                                   [&services] { pellora::applyAppearance(services.appearanceMode()); });
    pellora::QuickCaptureController::shared().setAnnouncer(&announcer);
    windows.commands().setQuickCapture([] { pellora::QuickCaptureController::shared().showQuickCapture(); });

    // The desktop reaches the app over the session bus: note actions, search results that open
    // a note. Not under the test harness, whose store is a throwaway.
    pellora::DesktopBus desktopBus(services.store(), services.noteSearchIndex(),
                                   [&windows](const pellora::UserActivity& activity) {
                                       windows.showMainWindow();
                                       if (const auto noteId = pellora::spotlightNoteID(activity))
                                           pellora::NotificationCenter::shared().post(
                                               pellora::NotificationName::openNote, *noteId);
                                   });
    if (!runningTests && services.store().isOpen()) {
        QString busError;
        if (!desktopBus.publish(QDBusConnection::sessionBus(), &busError))
            qInfo("Desktop actions and search are not offered: %s", qPrintable(busError));
    }

    pellora::afterFirstPaint(*windows.newMainWindow(), [&services] { services.warmUpRetrieval(); });
    return QApplication::exec();
}
