#pragma once

#include <QMainWindow>

namespace pellora {

class Announcer;

// A top-level window of the app: its identifier ("chat", "meeting", "settings"; empty for main
// windows), its menu bar (installed by the window manager) and a status line where announcements
// are shown and spoken.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    AppWindow(const QString& windowId, Announcer& announcer, QWidget* parent = nullptr);

    const QString& windowId() const { return m_windowId; }
    bool isMainWindow() const { return m_windowId.isEmpty(); }

    // Brings the window to the front with the keyboard focus, restoring it when minimised.
    void bringToFront();

signals:
    void closed(pellora::AppWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_windowId;
};

} // namespace pellora
