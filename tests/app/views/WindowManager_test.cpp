/*
 * Drives a WindowManager through its fixture and checks which windows exist, what they hold and
 * when they go. The chat and the recorder are single windows, so asking again returns the open
 * one, while the menu commands follow whichever main window is active. Tests that need content of
 * their own drop the fixture's manager, set a factory in the contents and build a new manager from
 * them. Closing, deleting and resizing finish in the event loop, which the tests pump by hand.
 */
#include "app/views/WindowManagerFixture.h"

#include "app/MeetingRecordingStatus.h"
#include "app/views/AppCommands.h"
#include "app/views/AppWindow.h"
#include "app/views/MainWindow.h"
#include "app/views/StoreErrorView.h"
#include "base/Announcer.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(WindowManager, TheChatAndRecorderWindowsAreSingleWithTheirSizes)
{
    WindowManagerFixture fixture;
    fixture.windows->newMainWindow();
    AppWindow* chat = fixture.windows->openChatWindow();
    EXPECT_EQ(fixture.windows->openChatWindow(), chat);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("AI Chat"));
    EXPECT_EQ(chat->windowId(), QStringLiteral("chat"));
    EXPECT_EQ(chat->size(), QSize(600, 700));

    // The menu item and the main window both ask through the notification; one window answers.
    fixture.notifications.post(QString(NotificationName::openMeetingRecorder));
    AppWindow* recorder = fixture.windows->openMeetingRecorder();
    fixture.windows->commands().action(MenuCommand::recordMeeting)->trigger();
    // Asking by notification, by call and by menu must all end at one window, so the pointer is
    // still the same after the trigger.
    EXPECT_EQ(fixture.windows->openMeetingRecorder(), recorder);
    EXPECT_EQ(recorder->windowTitle(), QStringLiteral("Meeting Recorder"));
    EXPECT_EQ(recorder->size(), QSize(680, 640));

    // Closed, a single window opens afresh.
    chat->close();
    // Runs any deletion the close left pending, so the next open cannot be given the old window.
    // The pointer in chat must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppWindow* again = fixture.windows->openChatWindow();
    EXPECT_TRUE(again->isVisible());
    // The chat and the recorder do not count as main windows, however often they are opened.
    EXPECT_EQ(fixture.windows->mainWindows().size(), 1);
}

TEST(WindowManager, TheLastMainWindowClosingEndsTheAppUnlessAMeetingIsBeingRecorded)
{
    using Kind = MeetingRecorderState::Kind;
    // Idle is the one state that lets the app end. Starting and finishing count as a meeting under
    // way, just as recording and paused do.
    const struct {
        Kind kind;
        bool appStays;
    } cases[] = {{Kind::starting, true}, {Kind::recording, true}, {Kind::paused, true},
                 {Kind::finishing, true}, {Kind::idle, false}};
    for (const auto& step : cases) {
        WindowManagerFixture fixture;
        // The recorder window is the witness: it stays visible if the app goes on and is closed
        // with the rest if the app ends. Each state gets a fixture of its own, since the idle case
        // closes everything.
        AppWindow* recorder = fixture.windows->openMeetingRecorder();
        MainWindow* main = fixture.windows->newMainWindow();
        fixture.services->meetingRecording().setState(MeetingRecorderState::of(step.kind));
        main->close();
        if (step.appStays) {
            // One pass over the event queue gives a shutdown queued by mistake the chance to show
            // itself.
            QCoreApplication::processEvents();
            EXPECT_TRUE(recorder->isVisible()) << debugName(step.kind).toStdString();
        } else {
            // Ending the app may take several turns of the loop, so this waits for the outcome
            // rather than for a single pass.
            EXPECT_TRUE(test::processEventsUntil([&] { return !recorder->isVisible(); }))
                << "the app ends, its windows with it";
        }
    }
}

TEST(WindowManager, EveryWindowShowsTheStoreErrorWhenTheStoreDidNotOpen)
{
    WindowManagerFixture fixture(/*storeOpens=*/false);
    const QList<AppWindow*> all {fixture.windows->newMainWindow(), fixture.windows->openChatWindow(),
                                 fixture.windows->openMeetingRecorder(), fixture.windows->openSettings()};
    // The search goes through all descendants, so it does not matter how deep a window nests its
    // error view.
    for (AppWindow* window : all)
        EXPECT_NE(window->findChild<StoreErrorView*>(), nullptr) << window->windowTitle().toStdString();
}

TEST(WindowManager, PluggedContentReplacesThePlaceholder)
{
    WindowManagerFixture fixture;
    QWidget* built = nullptr;
    // The first manager goes before the second is made, so the two are not alive together on the
    // one shared notification center, where both might answer the same request.
    fixture.windows.reset();
    fixture.contents.chat = [&built](const WindowContentContext&) { return built = new QWidget; };
    fixture.windows = std::make_unique<WindowManager>(*fixture.services, fixture.contents, fixture.announcer, false,
                                                      [] {});
    AppWindow* chat = fixture.windows->openChatWindow();
    ASSERT_NE(built, nullptr);
    // window() climbs to the top-level widget, which proves that the built content sits inside the
    // chat window and is not a window of its own.
    EXPECT_EQ(built->window(), chat);
}

// The chat window's smallest size is its content's with the menu bar above it, and follows the
// content's as it grows (a source opened beside the conversation).
TEST(WindowManager, TheChatWindowHoldsItsContentsMinimumBelowTheMenuBar)
{
    WindowManagerFixture fixture;
    // A QPointer turns null if the widget is deleted, so a later check cannot read a dead object.
    QPointer<QWidget> built;
    fixture.windows.reset();
    fixture.contents.chat = [&built](const WindowContentContext&) {
        built = new QWidget;
        built->setMinimumSize(500, 400);
        return built.data();
    };
    fixture.windows = std::make_unique<WindowManager>(*fixture.services, fixture.contents, fixture.announcer, false,
                                                      [] {});
    AppWindow* chat = fixture.windows->openChatWindow();
    ASSERT_NE(built, nullptr);
    QCoreApplication::processEvents();
    const int menuBar = chat->menuBar()->sizeHint().height();
    ASSERT_GT(menuBar, 0);
    // The menu bar costs height but no width. The width is exactly the content's 500, while the
    // height is at least 400 plus the bar: with a bar of 24, 424 or more.
    EXPECT_EQ(chat->minimumWidth(), 500);
    EXPECT_GE(chat->minimumHeight(), 400 + menuBar);
    // At the smallest allowed size, a minimum that left out the bar would cut the content by just
    // the bar's height.
    chat->resize(chat->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_GE(built->height(), 400) << "the content is cut under the menu bar";
    EXPECT_EQ(built->width(), 500);

    // The window is 500 wide by now, so a minimum of 701 has to widen the window as well as raise
    // its limit.
    built->setMinimumWidth(701);
    EXPECT_TRUE(test::processEventsUntil([&] { return chat->minimumWidth() == 701; }));
    EXPECT_GE(chat->width(), 701);
    EXPECT_GE(built->width(), 701);
}

TEST(WindowManager, MenuStatesFollowTheFocusedMainWindow)
{
    WindowManagerFixture fixture;
    int pins = 0;
    fixture.windows.reset();
    // The factory publishes its actions while the content is being built, as a view with a pinned
    // note selected would. The manager has to keep them for that window until it becomes the
    // active one.
    fixture.contents.mainContent = [&pins](const MainContentContext& context) {
        MainWindowActions actions;
        actions.hasSelectedNote = true;
        actions.isSelectedNotePinned = true;
        actions.togglePin = [&pins] { ++pins; };
        context.publishActions(actions);
        return new QWidget;
    };
    fixture.windows = std::make_unique<WindowManager>(*fixture.services, fixture.contents, fixture.announcer, false,
                                                      [] {});
    MainWindow* main = fixture.windows->newMainWindow();
    AppWindow* chat = fixture.windows->openChatWindow();
    QAction* pin = fixture.windows->commands().action(MenuCommand::togglePin);

    // The active window is set by hand, since a test platform may not hand out focus as a desktop
    // does.
    fixture.windows->focusedMainWindow().setActiveWindow(chat);
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_EQ(pin->text(), QStringLiteral("Pin Note"));
    // With the chat in front, even a direct trigger must not reach the main window's action.
    pin->trigger();
    EXPECT_EQ(pins, 0);

    fixture.windows->focusedMainWindow().setActiveWindow(main);
    EXPECT_TRUE(pin->isEnabled());
    // The text names what the command would do: a pinned note gives "Unpin Note", and with no main
    // window in front it falls back to "Pin Note".
    EXPECT_EQ(pin->text(), QStringLiteral("Unpin Note"));
    pin->trigger();
    EXPECT_EQ(pins, 1);
    // Without a quick-capture panel or an update check plugged in, their items are disabled.
    EXPECT_FALSE(fixture.windows->commands().action(MenuCommand::quickNote)->isEnabled());
    EXPECT_FALSE(fixture.windows->commands().action(MenuCommand::checkForUpdates)->isEnabled());
}

TEST(WindowManager, MainWindowCommandOnlyRaisesMainWindows)
{
    WindowManagerFixture fixture;
    MainWindow* main = fixture.windows->newMainWindow();
    main->showMinimized();
    // The other two windows are opened after the main one is minimized, so raising the latest
    // window would pick the wrong one.
    fixture.windows->openMeetingRecorder();
    fixture.windows->openChatWindow();
    fixture.windows->showMainWindow();
    EXPECT_FALSE(main->isMinimized());
}

} // namespace
} // namespace pellora
