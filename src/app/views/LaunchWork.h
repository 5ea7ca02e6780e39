#pragma once

#include "app/UpdateCheck.h"

#include <QObject>

#include <functional>
#include <memory>

class QMessageBox;
class QUrl;

namespace pellora {

class AppCommands;
class GlobalHotKey;
class Settings;

// What start-up leaves to the first turns of the event loop: the global quick-capture key and
// the update check. Neither runs under the test harness; with the "uiTestingInMemoryStore"
// switch there is no update check. Both exist at most once per run.
class LaunchWork : public QObject {
    Q_OBJECT
public:
    LaunchWork(Settings& settings, AppCommands& commands, QObject* parent = nullptr);
    ~LaunchWork() override;

    // The launch work itself; a second run changes nothing.
    void run();

    // Plugs in the quick-capture panel: "Quick Note…" shows it, the global key toggles it.
    void setQuickCapture(std::function<void()> show, std::function<void()> toggle);

    bool hasUpdateChecker() const { return m_updater != nullptr; }

    // What the finished check shows: news always, "up to date" and failures when the user asked.
    // Returns the open box, if any (public for tests).
    QMessageBox* showResult(const UpdateCheckResult& result);
    // Replaces the browser that opens the download page (tests).
    void setUrlOpenerForTesting(std::function<void(const QUrl&)> open) { m_openUrl = std::move(open); }

private:
    void registerHotKey();

    Settings& m_settings;
    AppCommands& m_commands;
    bool m_ran = false;
    std::function<void()> m_toggleQuickCapture;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    std::unique_ptr<UpdateChecker> m_updater;
    bool m_userAsked = false;
    std::function<void(const QUrl&)> m_openUrl;
};

} // namespace pellora
