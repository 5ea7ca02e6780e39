#pragma once

#include "app/FocusedMainWindow.h"
#include "app/views/WindowContents.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace pellora {

class Announcer;
class AppCommands;
class AppServices;
class AppWindow;
class MainWindow;
class QuitGuard;

// Opens the app's windows: any number of main windows, and the single "AI Chat", "Meeting
// Recorder" and settings windows, which are raised instead of opened twice. Every window's
// content passes the store check and is empty under the test harness. Tracks which window is
// active for the menus, and ends the app when the last main window closes (unless a meeting is
// being recorded: AppServices::meetingRecording).
class WindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr int chatWidth = 600;
    static constexpr int chatHeight = 700;
    static constexpr int recorderWidth = 680;
    static constexpr int recorderHeight = 640;

    // `onMainContentShown` runs each time a main window's main content comes on screen.
    WindowManager(AppServices& services, WindowContents contents, Announcer& announcer, bool underTestHarness,
                  std::function<void()> onMainContentShown, QObject* parent = nullptr);
    ~WindowManager() override;

    MainWindow* newMainWindow();
    AppWindow* openChatWindow();
    AppWindow* openMeetingRecorder();
    AppWindow* openSettings();
    // "Main Window": the first main window in the window list comes to the front (restored when
    // minimised); the chat, recorder and settings windows never qualify. Without one, nothing.
    void showMainWindow();

    QList<MainWindow*> mainWindows() const;
    FocusedMainWindow& focusedMainWindow() { return m_focused; }
    AppCommands& commands() const { return *m_commands; }
    QuitGuard& quitGuard() const { return *m_quitGuard; }

private:
    AppWindow* openSingleWindow(QPointer<AppWindow>& slot, const QString& windowId, const QString& title,
                                QSize size, QSize minimumSize,
                                const std::function<QWidget*(const WindowContentContext&)>& builder,
                                const QString& placeholderTitle, const QString& placeholderText);
    void adopt(AppWindow* window);
    void windowClosed(AppWindow* window);

    AppServices& m_services;
    WindowContents m_contents;
    Announcer& m_announcer;
    bool m_underTestHarness;
    std::function<void()> m_onMainContentShown;
    FocusedMainWindow m_focused;
    QList<QPointer<AppWindow>> m_windows; // in opening order
    QPointer<AppWindow> m_chat;
    QPointer<AppWindow> m_recorder;
    QPointer<AppWindow> m_settings;
    AppCommands* m_commands = nullptr;
    QuitGuard* m_quitGuard = nullptr;
};

} // namespace pellora
