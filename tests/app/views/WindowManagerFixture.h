#pragma once

// The window manager over start-up's services on an in-memory store (or one that failed to
// open), with the shared notifications replaced for the test.
#include "app/shell/FakeServiceFactory.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/NotificationCenter.h"

#include <memory>

namespace pellora {

struct WindowManagerFixture {
    explicit WindowManagerFixture(bool storeOpens = true)
        : factory(storeOpens)
    {
        NotificationCenter::setSharedForTesting(&notifications);
        settings.settings.setHasCompletedOnboarding(true);
        services = std::make_unique<AppServices>(settings.settings, factory, false);
        windows = std::make_unique<WindowManager>(*services, contents, announcer, false, [] {});
    }
    ~WindowManagerFixture()
    {
        windows.reset();
        NotificationCenter::setSharedForTesting(nullptr);
    }

    NotificationCenter notifications;
    test::TestSettings settings;
    test::FakeServiceFactory factory;
    std::unique_ptr<AppServices> services;
    WindowContents contents;
    Announcer announcer;
    std::unique_ptr<WindowManager> windows;
};

} // namespace pellora
