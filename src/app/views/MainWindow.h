#pragma once

#include "app/views/AppWindow.h"
#include "app/views/WindowContents.h"
#include "store/ModelContainer.h"

#include <functional>

class QStackedWidget;

namespace pellora {

class AppServices;
class FocusedMainWindow;
class StoreBackedView;

// A main window: onboarding until "hasCompletedOnboarding" is true, then the main content
// (sidebar, note list and detail pane), switching live when the setting changes; behind the
// store check (the store's error when it did not open; an empty view under the test harness).
// Publishes its content's actions for the menus while it shows the main content, and takes its
// content's title (the section or the note) as the window's.
class MainWindow : public AppWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1400;
    static constexpr int defaultHeight = 800;

    // `onMainContentShown` runs each time the main content comes on screen (a new window, the
    // end of onboarding).
    MainWindow(AppServices& services, const WindowContents& contents, FocusedMainWindow& focused,
               Announcer& announcer, bool underTestHarness, std::function<void()> onMainContentShown = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    StoreBackedView* storeBackedView() const { return m_storeView; }
    // The onboarding or main content shown now; none before the first show or without a store.
    QWidget* shownContent() const { return m_shown; }
    bool showsOnboarding() const { return m_showsOnboarding; }
    // The title without a section or note to name: "Pellora AI".
    static QString appName();

private:
    QWidget* buildContent(ModelContainer& store);
    void showFittingContent();
    void showContentTitle();

    AppServices& m_services;
    const WindowContents& m_contents;
    FocusedMainWindow& m_focused;
    std::function<void()> m_onMainContentShown;
    StoreBackedView* m_storeView = nullptr;
    QStackedWidget* m_stack = nullptr;
    ModelContainer* m_store = nullptr;
    QWidget* m_shown = nullptr;
    bool m_showsOnboarding = false;
};

} // namespace pellora
