// What a start of the app asks for, carried out in the copy that runs: a start by the session bus
// shows nothing until something is asked of it; later requests reuse the main window there is.
#include "app/views/LaunchRequests.h"

#include "app/views/MainWindow.h"
#include "app/views/WindowManagerFixture.h"
#include "base/NotificationNames.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace pellora {
namespace {

using Action = LaunchRequest::Action;

// Records what a request leads to through three channels: the openNote notification fills
// openedNotes, the quick note callback raises a counter, and the callback that waits for a window
// raises another. The main windows themselves are counted in the fixture.
class LaunchRequestsTest : public testing::Test {
protected:
    void SetUp() override
    {
        fixture.notifications.addObserver(QString(NotificationName::openNote), &observer, [this](const QVariant& payload) {
            openedNotes.append(payload.toString());
        });
        requests = std::make_unique<LaunchRequests>(*fixture.windows, [this] { ++quickNotesShown; });
        // Registered while there is no window yet, so the tests can see that it is held back and
        // then run once.
        requests->whenAMainWindowShows([this](MainWindow&) { ++waitedForAWindow; });
    }

    WindowManagerFixture fixture;
    QObject observer;
    // Works on the fixture's windows, so it is declared after the fixture and destroyed before it.
    std::unique_ptr<LaunchRequests> requests;
    QStringList openedNotes;
    int quickNotesShown = 0;
    int waitedForAWindow = 0;
};

TEST_F(LaunchRequestsTest, AStartByTheBusShowsNothingUntilANoteIsAskedFor)
{
    requests->carryOut({Action::background, {}});
    EXPECT_TRUE(fixture.windows->mainWindows().isEmpty());
    // Looks at every top-level widget of the application, not just main windows. Hidden ones are
    // allowed.
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(topLevels.begin(), topLevels.end(), [](QWidget* widget) { return widget->isVisible(); }));
    EXPECT_EQ(waitedForAWindow, 0) << "what waits for a window has not run";

    // With no window there, this one call has to create it, announce the note and release the
    // waiting callback.
    requests->openNote(QStringLiteral("N-1"));
    EXPECT_EQ(fixture.windows->mainWindows().size(), 1);
    EXPECT_EQ(openedNotes, QStringList{"N-1"});
    EXPECT_EQ(waitedForAWindow, 1);

    requests->carryOut({Action::showMainWindow, {QStringLiteral("pellora://note/N-2")}});
    EXPECT_EQ(fixture.windows->mainWindows().size(), 1) << "the main window there is serves the next note";
    EXPECT_EQ(openedNotes, QStringList({"N-1", "N-2"}));
    EXPECT_EQ(waitedForAWindow, 1) << "it ran once";
}

TEST_F(LaunchRequestsTest, EachRequestDoesWhatItAsks)
{
    struct Case {
        LaunchRequest request;
        // Both expected numbers are running totals: newWindow takes the windows from 1 to 2, and
        // the quick note after it leaves them at 2 while its own count goes from 1 to 2.
        qsizetype mainWindows;
        int quickNotes;
    };
    // Carried out one after another in the same copy.
    const QList<Case> cases{
        {{Action::quickNote, {}}, 0, 1},
        {{Action::showMainWindow, {}}, 1, 1},
        {{Action::showMainWindow, {}}, 1, 1},
        {{Action::newWindow, {}}, 2, 1},
        {{Action::quickNote, {}}, 2, 2},
        {{Action::showMainWindow, {QStringLiteral("https://example.com/x")}}, 2, 2},
    };
    for (const Case& tried : cases) {
        requests->carryOut(tried.request);
        EXPECT_EQ(fixture.windows->mainWindows().size(), tried.mainWindows);
        EXPECT_EQ(quickNotesShown, tried.quickNotes);
    }
    EXPECT_TRUE(openedNotes.isEmpty()) << "a link that names no note opens nothing";
    // Two windows were shown in this run, yet the callback ran for the first one only.
    EXPECT_EQ(waitedForAWindow, 1);
}

} // namespace
} // namespace pellora
