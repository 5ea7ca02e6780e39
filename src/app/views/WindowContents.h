#pragma once

#include "app/MainWindowActions.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace pellora {

class AppServices;
class ModelContainer;

// What a window's content is given when it is built: the open shared store and the app's
// services. Built only when the store is open and not under the test harness.
struct WindowContentContext {
    ModelContainer& store;
    AppServices& services;
};

// A main window's content is also given the way to publish its MainWindowActions (on every
// update; none while it cannot act) for the menus.
struct MainContentContext {
    ModelContainer& store;
    AppServices& services;
    std::function<void(std::optional<MainWindowActions>)> publishActions;
};

// A main window's onboarding is given the way to finish it (sets "hasCompletedOnboarding").
struct OnboardingContext {
    ModelContainer& store;
    AppServices& services;
    std::function<void()> complete;
};

// The builders of every window's content: the places where each window's real view plugs in.
// A builder left empty shows a placeholder that says the part is not available yet.
struct WindowContents {
    std::function<QWidget*(const MainContentContext&)> mainContent;  // sidebar, note list, detail
    std::function<QWidget*(const OnboardingContext&)> onboarding;   // first run
    std::function<QWidget*(const WindowContentContext&)> chat;      // "AI Chat"
    std::function<QWidget*(const WindowContentContext&)> meetingRecorder; // "Meeting Recorder"
    std::function<QWidget*(const WindowContentContext&)> settings;  // "Settings"
};

// The placeholders shown until a window's content exists.
QWidget* mainContentPlaceholder(const MainContentContext& context);
QWidget* onboardingPlaceholder(const OnboardingContext& context);
QWidget* contentPlaceholder(const QString& title, const QString& explanation);

} // namespace pellora
