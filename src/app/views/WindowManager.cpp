/*
 * Creates the app's windows, keeps them in one list and acts when they gain focus or close. A new
 * window passes through adopt(), which gives it menus, has it deleted on close and connects its
 * closed signal to windowClosed(), where the app may be ended. The focus watch looks up the
 * focused window in that list and hands it to m_focused. The chat, recorder and settings windows
 * share openSingleWindow(), with one guarded pointer each that turns null once the window is
 * deleted, so a later call builds a new one.
 */
#include "app/views/WindowManager.h"

#include "app/AppServices.h"
#include "app/MeetingRecordingStatus.h"
#include "app/views/AppCommands.h"
#include "app/views/MainWindow.h"
#include "app/views/QuitGuard.h"
#include "app/views/StoreBackedView.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"

#include <QApplication>
#include <QWindow>

namespace pellora {

WindowManager::WindowManager(AppServices& services, WindowContents contents, Announcer& announcer,
                             bool underTestHarness, std::function<void()> onMainContentShown, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_contents(std::move(contents))
    , m_announcer(announcer)
    , m_underTestHarness(underTestHarness)
    , m_onMainContentShown(std::move(onMainContentShown))
{
    // The guard comes first because the commands are built with a reference to it.
    m_quitGuard = new QuitGuard(services.store(), this);
    m_commands = new AppCommands(*this, services.settings(), *m_quitGuard, this);
    // The menu's "Record Meeting…" and the main window both ask through this notification; the
    // answer is always the one recorder window.
    NotificationCenter::shared().addObserver(QString(NotificationName::openMeetingRecorder), this,
                                             [this](const QVariant&) { openMeetingRecorder(); });
    // Three cases: focus on a listed window makes it the active one, no focus window at all clears
    // it, and a window that is not listed leaves the last one active.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focusWindow) {
        AppWindow* active = nullptr;
        for (const QPointer<AppWindow>& window : std::as_const(m_windows))
            if (window && focusWindow != nullptr && window->windowHandle() == focusWindow)
                active = window;
        // A dialog or menu of one of our windows keeps that window the focused one.
        if (active == nullptr && focusWindow != nullptr)
            return;
        m_focused.setActiveWindow(active);
    });
}

WindowManager::~WindowManager()
{
    // Closing the windows moves the focus; the focus watch has nothing left to follow.
    qApp->disconnect(this);
    // Main windows were given m_focused, a member destroyed after this body, so the windows left
    // must go first. One already deleted is a null pointer here, and deleting null does nothing.
    for (const QPointer<AppWindow>& window : std::as_const(m_windows))
        delete window.data();
}

void WindowManager::adopt(AppWindow* window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_commands->installMenus(*window);
    connect(window, &AppWindow::closed, this, &WindowManager::windowClosed);
    m_windows.append(window);
}

MainWindow* WindowManager::newMainWindow()
{
    auto* window = new MainWindow(m_services, m_contents, m_focused, m_announcer, m_underTestHarness,
                                  m_onMainContentShown);
    // Listed before it is raised: the focus change would otherwise find an unknown window and
    // leave the previous one active for the menus.
    adopt(window);
    window->bringToFront();
    return window;
}

AppWindow* WindowManager::openSingleWindow(QPointer<AppWindow>& slot, const QString& windowId, const QString& title,
                                           QSize size, QSize minimumSize,
                                           const std::function<QWidget*(const WindowContentContext&)>& builder,
                                           const QString& placeholderTitle, const QString& placeholderText)
{
    // A window already open is just raised; the title, sizes and builder of this call are then
    // ignored.
    if (!slot) {
        auto* window = new AppWindow(windowId, m_announcer);
        window->setWindowTitle(title);
        // An empty size, as the settings window passes for both, leaves the size to the window and
        // its content.
        if (!minimumSize.isEmpty())
            window->setMinimumSize(minimumSize);
        if (!size.isEmpty())
            window->resize(size);
        AppServices& services = m_services;
        // The lambda runs later, when the view is first shown, so it captures copies of the
        // builder and the texts; the parameters are references that may be gone by then.
        window->setCentralWidget(new StoreBackedView(
            m_services.store(),
            [&services, builder, placeholderTitle, placeholderText](ModelContainer& store) {
                return builder ? builder(WindowContentContext {store, services})
                               : contentPlaceholder(placeholderTitle, placeholderText);
            },
            m_underTestHarness, window));
        adopt(window);
        slot = window;
    }
    slot->bringToFront();
    return slot;
}

AppWindow* WindowManager::openChatWindow()
{
    // No minimum of the window's own: the chat's (wider while a source is open) and the menu bar
    // above it make the window's.
    return openSingleWindow(m_chat, QStringLiteral("chat"), tr("AI Chat"), {chatWidth, chatHeight}, {},
                            m_contents.chat, tr("AI Chat"),
                            tr("Asking about your notes isn't available in this version yet."));
}

AppWindow* WindowManager::openMeetingRecorder()
{
    return openSingleWindow(m_recorder, QStringLiteral("meeting"), tr("Meeting Recorder"),
                            {recorderWidth, recorderHeight}, {}, m_contents.meetingRecorder, tr("Meeting Recorder"),
                            tr("Recording and transcribing meetings isn't available in this version yet."));
}

AppWindow* WindowManager::openSettings()
{
    return openSingleWindow(m_settings, QStringLiteral("settings"), tr("Settings"), {}, {}, m_contents.settings,
                            tr("Settings"), tr("Settings aren't available in this version yet."));
}

void WindowManager::showMainWindow()
{
    for (const QPointer<AppWindow>& window : std::as_const(m_windows)) {
        if (window && window->isMainWindow() && window->isVisible()) {
            window->bringToFront();
            return;
        }
    }
}

QList<MainWindow*> WindowManager::mainWindows() const
{
    QList<MainWindow*> result;
    // The isMainWindow() test is what makes the cast below valid. Minimised windows count too,
    // since Qt still calls them visible.
    for (const QPointer<AppWindow>& window : m_windows)
        if (window && window->isMainWindow() && window->isVisible())
            result.append(static_cast<MainWindow*>(window.data()));
    return result;
}

void WindowManager::windowClosed(AppWindow* window)
{
    // Taken out first, so that mainWindows() below cannot count the closing window even if it is
    // still visible. With two main windows, closing one leaves a list of one and the app goes on;
    // closing the other leaves none.
    m_windows.removeAll(window);
    m_windows.removeAll(nullptr);
    if (!window->isMainWindow() || !mainWindows().isEmpty())
        return;
    // Linux has no Dock to reopen a window from: the last main window closing ends the app,
    // unless a meeting is being recorded, whose window then stays.
    if (m_services.meetingRecording().isRecordingRun())
        return;
    m_quitGuard->quitApplication();
}

} // namespace pellora
