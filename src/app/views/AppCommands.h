#pragma once

#include "app/MenuCommand.h"
#include "app/MenuCommandStates.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace pellora {

class QuitGuard;
class Settings;
class WindowManager;

// The app's menu commands: one QAction per command, shared by the menu bar of every window (so a
// shortcut is never ambiguous and works whichever window is active). Labels and enabled states
// follow the focused main window's MainWindowActions; actions that need it read it again when
// chosen.
class AppCommands : public QObject {
    Q_OBJECT
public:
    // The product page that Help opens in the browser: the settings' website link's page.
    static QUrl helpPage();

    AppCommands(WindowManager& windows, Settings& settings, QuitGuard& quitGuard, QObject* parent = nullptr);

    // Gives the window a menu bar with File, Notes, View, Window and Help.
    void installMenus(QMainWindow& window);

    QAction* action(MenuCommand command) const { return m_actions.value(command); }
    QList<QAction*> groupingActions() const;
    QList<QAction*> sortActions() const;

    // Plugs in the quick-capture panel: `show` brings it up. Until then "Quick Note…" is disabled.
    void setQuickCapture(std::function<void()> show);
    // Plugs in the update check. Until then "Check for Updates…" is disabled.
    void setUpdateCheck(std::function<void()> check);

    // Re-reads the focused main window's actions into labels and enabled states.
    void refreshStates();

private:
    QAction* make(MenuCommand command, std::function<void()> handler);
    void withMainWindow(const std::function<void(const MainWindowActions&)>& act) const;
    void activeWindowDo(const std::function<void(QWidget&)>& act) const;

    WindowManager& m_windows;
    Settings& m_settings;
    QuitGuard& m_quitGuard;
    QHash<MenuCommand, QAction*> m_actions;
    QActionGroup* m_grouping = nullptr;
    QActionGroup* m_sorting = nullptr;
    std::function<void()> m_quickCapture;
    std::function<void()> m_updateCheck;
};

} // namespace pellora
