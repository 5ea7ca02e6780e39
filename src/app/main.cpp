// Composition root: creates the services in start-up order and hands them to the windows.
#include "app/AppServices.h"
#include "app/MeetingRecordingStatus.h"
#include "app/SingleInstance.h"
#include "app/views/AppIcon.h"
#include "app/views/FirstPaint.h"
#include "app/views/LaunchRequests.h"
#include "app/views/LaunchWork.h"
#include "app/views/MainContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/QuitGuard.h"
#include "app/views/StartupNoticeBox.h"
#include "app/views/StartupTiming.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/FreeHeapPages.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/Settings.h"
#include "base/StallProbe.h"
#include "base/TestHarness.h"
#include "chat/views/MacChatWindowView.h"
#include "integrations/DesktopBus.h"
#include "integrations/LaunchRequest.h"
#include "integrations/ModelDownloadServiceDownloads.h"
#include "integrations/NoteSearchIndex.h"
#include "integrations/StoreSearchIndexer.h"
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
#include "platform/DesktopPreferences.h"
#include "platform/TerminationSignals.h"
#include "richtext/spelling/EnchantSpellChecker.h"
#include "richtext/spelling/SpellCheckService.h"
#include "store/SharedStore.h"
#include "speech/readaloud/MprisMediaControls.h"
#include "speech/readaloud/ReadAloudPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <functional>
#include <memory>

int main(int argc, char* argv[])
{
    pellora::mergeSmallFreesAtOnce();
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    // For measuring only: off unless PELLORA_STALL_PROBE names a file (base/StallProbe.h).
    const std::unique_ptr<pellora::StallProbe> stallProbe = pellora::StallProbe::fromEnvironment();
    // The store's folder depends on these names, so they are set before it opens.
    QApplication::setApplicationName(QStringLiteral("Pellora AI"));
    QApplication::setOrganizationName(QStringLiteral("Pellora"));
    QApplication::setApplicationVersion(QStringLiteral(PELLORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pellora"));
    QApplication::setWindowIcon(pellora::appIcon());
    // Windows close on their own; the window manager decides when the app ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // Logout's SIGTERM (and SIGINT, SIGHUP) quit the normal way, so the quit-time save runs, but
    // without waiting for an answer: once the windows exist, through their quit guard.
    std::function<void()> quitOnSignal = [] { QCoreApplication::quit(); };
    const pellora::TerminationSignals terminationSignals([&quitOnSignal](int) { quitOnSignal(); });

    const bool runningTests = pellora::isRunningUnderTestHarness();
    // One app per store: a start on a store another copy has open hands its request to that copy
    // over the session bus and ends here, before anything is made. (The test harness's store is a
    // throwaway in memory.)
    const pellora::LaunchRequest request = pellora::LaunchRequest::fromArguments(QCoreApplication::arguments());
    const QString storePath = runningTests ? QString() : pellora::defaultStorePath();
    if (!storePath.isEmpty()) {
        pellora::InstanceStart instance =
            pellora::startInstance(storePath, QDBusConnection::sessionBus(), request);
        if (instance.handedOver)
            return 0;
        if (instance.lock)
            pellora::holdSharedStoreLock(std::move(instance.lock));
        else
            qInfo("Your notes are held by a process this start cannot hand its request to: %s",
                  qPrintable(instance.notHandedOver));
    }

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
        auto* view = new pellora::OnboardingView(chatModelDownloads, context.services.settings());
        pellora::DesktopPreferences::shared().followMotion(view, [view](bool reduce) { view->setReduceMotion(reduce); });
        return view;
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
        auto* view = new pellora::MeetingRecorderView(meetingRecorder, context.store.mainContext(),
                                                {[&whisperModel] { return whisperModel.checkModelAvailability(); }, {}, {},
                                                 [&whisperModel](QObject* receiver, std::function<void()> changed) {
                                                     QObject::connect(&whisperModel,
                                                                      &pellora::WhisperModelService::isModelReadyChanged,
                                                                      receiver, std::move(changed));
                                                 }});
        pellora::DesktopPreferences::shared().followMotion(view, [view](bool reduce) { view->setReduceMotion(reduce); });
        return view;
    };
    contents.mainContent = [&announcer](const pellora::MainContentContext& context) -> QWidget* {
        pellora::ChatViewModel* chat = &context.services.chatViewModel();
        auto notePane = [chat, &announcer, &services = context.services](const pellora::NotePaneContext& pane) -> QWidget* {
            pellora::NotePaneHooks hooks;
            hooks.chat = chat;
            hooks.announcer = &announcer;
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
    // The windows follow the recorder: the main windows' Record Meeting button, and closing the
    // last main window keeps the recorder's while a meeting is recorded (or finishing).
    QObject::connect(&meetingRecorder, &pellora::MeetingRecorder::stateChanged, &services.meetingRecording(),
                     [&meetingRecorder, &services] { services.meetingRecording().setState(meetingRecorder.state()); });
    // The settings window only stores the choice; the app follows it at once.
    QObject::connect(&settings, &pellora::Settings::changed, &app, [&services](const QString& key) {
        if (key == pellora::SettingsKey::appearanceMode)
            pellora::applyAppearance(services.appearanceMode());
    });
    // In "system" mode the desktop's own light/dark switch is followed while the app runs.
    pellora::followAppearance(pellora::DesktopPreferences::shared(), [&services] { return services.appearanceMode(); }, &app);
    quitOnSignal = [&windows] { windows.quitGuard().quitOnTerminationSignal(); };
    pellora::LaunchWork launch(settings, windows.commands());
    pellora::QuickCaptureController::shared().setAnnouncer(&announcer);
    launch.setQuickCapture([] { pellora::QuickCaptureController::shared().showQuickCapture(); },
                           [] { pellora::QuickCaptureController::shared().toggleQuickCapture(); });
    // What this start asks for, and what later starts hand over. A start without a window of its
    // own (by the session bus for a search, or for the quick-note panel alone) leaves the launch
    // work, whose update notice is a window, and the warm-ups to its first main window.
    pellora::LaunchRequests requests(windows, [] { pellora::QuickCaptureController::shared().showQuickCapture(); });
    launchWork = [&launch, &requests] { requests.whenAMainWindowShows([&launch](pellora::MainWindow&) { launch.run(); }); };
    requests.whenAMainWindowShows([&services, &sinceStart](pellora::MainWindow& window) {
        pellora::afterFirstPaint(window, [&services, &window, &sinceStart] {
            pellora::logFirstPaint(window, sinceStart);
            services.fillSearchIndex();
            services.warmUpRetrieval();
            services.resumePhotoRecognition();
            services.renewStalePassages();
            pellora::showStartupNotices(window, services.startupNotices());
        });
    });
    // Without a main window the index follows the store itself.
    if (pellora::StoreSearchIndexer* indexer = services.searchIndexer())
        indexer->setFollowsSaves([&windows] { return windows.mainWindows().isEmpty(); });

    // The desktop reaches the app over the session bus: note actions, search results that open
    // a note, later starts' requests. Published also when the store failed to open, so that the
    // actions answer with the store's sentence. Not under the test harness, whose store is a
    // throwaway.
    pellora::DesktopBus desktopBus(
        services.store(), services.noteSearchIndex(),
        [&requests](const pellora::UserActivity& activity) {
            if (const auto noteId = pellora::spotlightNoteID(activity))
                requests.openNote(*noteId);
            else
                requests.showMainWindow();
        },
        [&requests](const pellora::LaunchRequest& handedOver) { requests.carryOut(handedOver); });
    if (!runningTests) {
        QString busError;
        // The store's own name reaches this copy from later starts on the same store.
        const QString storeName = storePath.isEmpty() ? QString() : pellora::DesktopBusNames::ofStore(storePath);
        if (!desktopBus.publish(QDBusConnection::sessionBus(), storeName, pellora::desktopNameClaim(), &busError)) {
            qInfo("Desktop actions and search are not offered: %s", qPrintable(busError));
            // Started by the bus with no bus to answer on: nobody could ever ask for a window.
            if (request.action == pellora::LaunchRequest::Action::background)
                return 0;
        }
    }

    // The desktop's media controls show and steer read-aloud.
    pellora::MprisMediaControls mediaControls(pellora::ReadAloudPlayer::shared());
    if (!runningTests) {
        QString busError;
        if (!mediaControls.publish(QDBusConnection::sessionBus(), &busError))
            qInfo("Read-aloud is not offered to the desktop's media controls: %s", qPrintable(busError));
    }

    requests.carryOut(request);
    return QApplication::exec();
}
