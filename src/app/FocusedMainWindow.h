#pragma once

#include "app/MainWindowActions.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

namespace pellora {

// The focused value the menu commands read: the MainWindowActions of the main window that is
// active, or none while another window (chat, recorder, settings) is active or the active main
// window shows onboarding or the store error. Every main window publishes its actions here on
// each update; the window system reports which window became active.
//
// GUI thread only.
class FocusedMainWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A main window's current actions; none while it has no main content. A window is
    // forgotten when it is destroyed.
    void publish(QObject* window, std::optional<MainWindowActions> actions);
    // Any window of the app became the active one (nullptr: none is).
    void setActiveWindow(QObject* window);

    std::optional<MainWindowActions> current() const;
    QObject* activeWindow() const { return m_active; }

signals:
    // The focused value may have changed: menus re-evaluate their labels and enabled states.
    void changed();

private:
    QHash<QObject*, std::optional<MainWindowActions>> m_published;
    QPointer<QObject> m_active;
};

} // namespace pellora
