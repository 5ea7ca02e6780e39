#include "platform/GlobalHotKey.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pellora {

namespace {

constexpr xcb_keysym_t keysymLowercaseN = 0x006e;
// Caps Lock and Num Lock (Mod2 on every common layout) must not stop the combination.
constexpr std::uint16_t ignoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The first keycode whose unshifted symbol is `keysym`; 0 when the layout has none.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int i = 0; i < count; ++i)
        if (perKeycode > 0 && symbols[i * perKeycode] == keysym)
            return static_cast<xcb_keycode_t>(setup->min_keycode + i);
    return 0;
}

} // namespace

GlobalHotKey::GlobalHotKey(QObject* parent)
    : QObject(parent)
{
}

GlobalHotKey::~GlobalHotKey()
{
    if (m_keycode != 0 && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalHotKey::registerQuickCaptureKey()
{
    if (m_tried)
        return isRegistered();
    m_tried = true;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return false;
    const xcb_keycode_t keycode = keycodeOf(connection, keysymLowercaseN);
    if (keycode == 0)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    bool grabbed = true;
    for (std::uint16_t extra : ignoredModifiers) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, modifiers | extra, keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(connection, cookie));
        if (error)
            grabbed = false; // another program holds it (BadAccess)
    }
    if (!grabbed) {
        for (std::uint16_t extra : ignoredModifiers)
            xcb_ungrab_key(connection, keycode, root, modifiers | extra);
        xcb_flush(connection);
        return false;
    }
    xcb_flush(connection);
    m_keycode = keycode;
    m_modifiers = modifiers;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_keycode == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->detail != m_keycode || (press->state & m_modifiers) != m_modifiers)
        return false;
    emit pressed();
    return true;
}

} // namespace pellora
