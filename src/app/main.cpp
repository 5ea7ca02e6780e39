// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/AppServices.h"
#include "app/views/AppIcon.h"
#include "app/views/FirstPaint.h"
#include "app/views/LaunchWork.h"
#include "app/views/MainContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/Settings.h"
#include "base/TestHarness.h"
#include "chat/views/MacChatWindowView.h"
#include "integrations/DesktopBus.h"
#include "integrations/ModelDownloadServiceDownloads.h"
#include "integrations/NoteSearchIndex.h"
#include "integrations/TTSServiceVoices.h"
#include "integrations/WhisperModelServiceControls.h"
#include "speech/WhisperModelService.h"
#include "integrations/views/SettingsWindow.h"
#include "integrations/views/Appearance.h"
#include "integrations/views/OnboardingView.h"
#include "integrations/views/QuickCaptureController.h"
#include "integrations/views/QuickCapturePanel.h" // the controller holds a guarded pointer to it
#include "meeting/MeetingRecorder.h"
#include "meeting/views/MeetingRecorderView.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "platform/TerminationSignals.h"
#include "richtext/spelling/EnchantSpellChecker.h"
#include "richtext/spelling/SpellCheckService.h"
#include "speech/readaloud/MprisMediaControls.h"
#include "speech/readaloud/ReadAloudPlayer.h"

#include <QApplication>
#include <QLocale>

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
    // Logout's SIGTERM (and SIGINT, SIGHUP) quit the normal way, so the quit-time save runs.
    const pellora::TerminationSignals terminationSignals;

    const bool runningTests = pellora::isRunningUnderTestHarness();
    pellora::Settings& settings = pellora::Settings::shared();
    pellora::Announcer announcer;
    // One dictionary for every editor, loaded on its own thread when the first word is checked.
    pellora::SpellCheckService spelling(
        [locale = QLocale().name()] { return pellora::makeEnchantSpellChecker(pellora::preferredSpellingLanguages(locale)); });
    pellora::SpellCheckService::install(&spelling);

    // The launch work runs on a later turn of the event loop, once everything below exists.
    std::function<void()> launchWork;
    pellora::DefaultServiceFactory factory([&launchWork] { launchWork(); });
    pellora::AppServices services(settings, factory, runningTests);
    // One recorder for the whole run, right after the speech-model service it loads from.
    pellora::MeetingRecorder meetingRecorder(services.whisperModelService());

    // Each window's content plugs in here; a window whose builder is left empty shows a placeholder
    // (main content: the sidebar, note list and detail pane; settings; the meeting recorder).
    pellora::ModelDownloadServiceDownloads chatModelDownloads(services.modelDownloadService());
    pellora::WindowContents contents;
    contents.onboarding = [&chatModelDownloads](const pellora::OnboardingContext& context) {
        return new pellora::OnboardingView(chatModelDownloads, context.services.settings());
    };
    contents.chat = [](const pellora::WindowContentContext& context) {
        return new pellora::MacChatWindowView(context.services.chatViewModel(), &context.services.modelDownloadService(),
                                              &context.store.mainContext());
    };
    pellora::WhisperModelServiceControls speechModelControls(services.whisperModelService());
    pellora::TTSServiceVoices voices(services.ttsService());
    contents.settings = [&](const pellora::WindowContentContext& context) -> QWidget* {
        return new pellora::SettingsWindow(pellora::SettingsServices{
            context.store.mainContext(), settings, pellora::NotificationCenter::shared(), chatModelDownloads,
            speechModelControls, voices, {},
            [&services] { services.noteSearchIndex().deleteAll(); }, {}, {}, {}, {}});
    };
    contents.meetingRecorder = [&meetingRecorder](const pellora::WindowContentContext& context) -> QWidget* {
        pellora::WhisperModelService& whisperModel = context.services.whisperModelService();
        return new pellora::MeetingRecorderView(meetingRecorder, context.store.mainContext(),
                                                {[&whisperModel] { return whisperModel.checkModelAvailability(); }, {}, {}});
    };
    contents.mainContent = [](const pellora::MainContentContext& context) -> QWidget* {
        pellora::ChatViewModel* chat = &context.services.chatViewModel();
        auto notePane = [chat, &services = context.services](const pellora::NotePaneContext& pane) -> QWidget* {
            pellora::NotePaneHooks hooks;
            hooks.chat = chat;
            hooks.photoRunner = services.photoRunner();
            pellora::addNoteSheets(hooks, pane.context);
            return pellora::NotePane::create(pellora::NotePaneInputs{pane.context, pane.noteId, pane.startsFocused,
                                                                     pane.onDelete, pane.onSelectNote,
                                                                     pane.onCreateSubNote},
                                             std::move(hooks));
        };
        return new pellora::MainContentView(context, &context.services.noteSearchIndex(), notePane);
    };
    pellora::WindowManager windows(services, contents, announcer, runningTests,
                                   [&services] {
                                       pellora::applyAppearance(services.appearanceMode());
                                       services.onMainWindowAppear();
                                   });
    // While a meeting is recorded (or finishing), closing the last main window keeps the recorder's.
    windows.setIsRecording([&meetingRecorder] { return meetingRecorder.state().isRecordingRun(); });
    // The settings window only stores the choice; the app follows it at once.
    QObject::connect(&settings, &pellora::Settings::changed, &app, [&services](const QString& key) {
        if (key == pellora::SettingsKey::appearanceMode)
            pellora::applyAppearance(services.appearanceMode());
    });
    pellora::LaunchWork launch(settings, windows.commands());
    launchWork = [&launch] { launch.run(); };
    pellora::QuickCaptureController::shared().setAnnouncer(&announcer);
    launch.setQuickCapture([] { pellora::QuickCaptureController::shared().showQuickCapture(); },
                           [] { pellora::QuickCaptureController::shared().toggleQuickCapture(); });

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

    // The desktop's media controls show and steer read-aloud.
    pellora::MprisMediaControls mediaControls(pellora::ReadAloudPlayer::shared());
    if (!runningTests) {
        QString busError;
        if (!mediaControls.publish(QDBusConnection::sessionBus(), &busError))
            qInfo("Read-aloud is not offered to the desktop's media controls: %s", qPrintable(busError));
    }

    pellora::afterFirstPaint(*windows.newMainWindow(), [&services] {
        services.warmUpRetrieval();
        services.resumePhotoRecognition();
    });
    return QApplication::exec();
}
