#include "platform/GlobalHotKey.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Tests run without an X11 display: the grab is skipped, never half made.
TEST(GlobalHotKey, WithoutAnX11DisplayNothingIsGrabbed)
{
    GlobalHotKey key;
    EXPECT_FALSE(key.registerQuickCaptureKey());
    EXPECT_FALSE(key.isRegistered());
    EXPECT_FALSE(key.registerQuickCaptureKey());
    int xcbEvent[8] = {2 /* key press */};
    EXPECT_FALSE(key.nativeEventFilter("xcb_generic_event_t", xcbEvent, nullptr));
}

} // namespace
} // namespace pellora
