#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace pellora {

// A key combination pressed anywhere on the desktop: an X11 key grab on the root window, seen
// through a native event filter. Only an X11 session allows it; elsewhere register() fails and
// the caller falls back to the app's own shortcut.
//
// GUI thread only.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs Ctrl+Alt+Super+N (quick capture), whatever the state of Caps Lock and Num Lock.
    // Once only: a second call returns the first outcome. False without an X11 display or when
    // another program holds the combination.
    bool registerQuickCaptureKey();
    bool isRegistered() const { return m_keycode != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void pressed();

private:
    bool m_tried = false;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
};

} // namespace pellora
