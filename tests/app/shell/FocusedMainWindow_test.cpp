/*
 * Checks that the actions handed out are those of whichever window is active, and that there are
 * none while the active window has published nothing. The tests publish for plain QObjects in
 * place of windows, move the active window and read current() after the step. A counter captured
 * by each window's togglePin tells whose action ran, as the actions carry no name of their own.
 */
#include "app/FocusedMainWindow.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pellora {
namespace {

// The action captures calls by reference, so the caller's counter must outlive every copy of the
// result.
MainWindowActions actionsCounting(int& calls, bool selected)
{
    MainWindowActions actions;
    actions.hasSelectedNote = selected;
    actions.togglePin = [&calls] { ++calls; };
    return actions;
}

TEST(FocusedMainWindow, GivesTheActiveMainWindowsActionsOnly)
{
    FocusedMainWindow focused;
    QObject first;
    QObject second;
    QObject chat; // publishes nothing
    int firstCalls = 0;
    int secondCalls = 0;
    focused.publish(&first, actionsCounting(firstCalls, true));
    focused.publish(&second, actionsCounting(secondCalls, false));

    EXPECT_FALSE(focused.current().has_value()); // nothing active yet
    focused.setActiveWindow(&second);
    ASSERT_TRUE(focused.current().has_value());
    EXPECT_FALSE(focused.current()->hasSelectedNote);
    focused.current()->togglePin();
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(firstCalls, 0);

    focused.setActiveWindow(&chat);
    EXPECT_FALSE(focused.current().has_value());
    focused.setActiveWindow(&first);
    EXPECT_TRUE(focused.current()->hasSelectedNote);
}

TEST(FocusedMainWindow, ANewPublicationOfTheActiveWindowIsAnnouncedAndAClosedWindowForgotten)
{
    FocusedMainWindow focused;
    QSignalSpy changed(&focused, &FocusedMainWindow::changed);
    int calls = 0;
    auto window = std::make_unique<QObject>();
    focused.publish(window.get(), std::nullopt); // onboarding
    focused.setActiveWindow(window.get());
    EXPECT_FALSE(focused.current().has_value());
    // Read after the window was activated, so only the next publication is counted.
    const int before = changed.count();
    focused.publish(window.get(), actionsCounting(calls, true));
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_TRUE(focused.current().has_value());
    // Nothing is unpublished by hand: the window's destruction alone must clear its entry.
    window.reset();
    EXPECT_FALSE(focused.current().has_value());
}

} // namespace
} // namespace pellora
