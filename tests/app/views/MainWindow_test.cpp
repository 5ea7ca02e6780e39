/*
 * Checks which content a main window shows and how its title and published menu actions follow the
 * app's state. A fixture builds the settings, a fake service factory and the services, then makes
 * windows that share them, so one settings change can reach several windows. Depending on that
 * state, a window shows onboarding, a store error, an empty view or the main content, and a
 * counter records each time the main content appears. The later tests replace the content factory
 * before making a window, to capture its publishing callback or drive its model directly.
 */
#include "app/views/MainWindow.h"

#include "app/FocusedMainWindow.h"
#include "app/shell/FakeServiceFactory.h"
#include "app/MainWindowModel.h"
#include "app/views/MainContentView.h"
#include "app/views/StoreBackedView.h"
#include "app/views/StoreErrorView.h"
#include "base/Announcer.h"
#include "store/Note.h"
#include "support/EventLoop.h"

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <gtest/gtest.h>

namespace pellora {
namespace {

struct MainWindowFixture {
    // The onboarding flag is written before the services and windows are built, so a window starts
    // in the requested state. The defaults give an open store and finished onboarding, which leads
    // to the main content.
    explicit MainWindowFixture(bool storeOpens = true, bool onboarded = true)
        : factory(storeOpens)
    {
        settings.settings.setHasCompletedOnboarding(onboarded);
        services = std::make_unique<AppServices>(settings.settings, factory, false);
    }

    // The window is given references to fixture members and a callback that captures this, so the
    // fixture must outlive it and stay at the same address. Tests keep to this by declaring the
    // window after the fixture, which destroys it first.
    std::unique_ptr<MainWindow> make(bool underTestHarness = false)
    {
        return std::make_unique<MainWindow>(*services, contents, focused, announcer, underTestHarness,
                                            [this] { ++mainContentShown; });
    }

    test::TestSettings settings;
    test::FakeServiceFactory factory;
    std::unique_ptr<AppServices> services;
    WindowContents contents;
    FocusedMainWindow focused;
    Announcer announcer;
    // Shared by all windows of one fixture: two windows that each reach their main content bring
    // it to 2.
    int mainContentShown = 0;
};

// Needs an exact text match on a visible label. Qt reports a child as visible only once its
// ancestors are shown, so call show() on the window first.
bool showsLabel(const QWidget& window, const QString& text)
{
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible())
            return true;
    return false;
}

TEST(MainWindow, OpensTitledAtDefaultSizeWithItsContent)
{
    MainWindowFixture fixture;
    auto window = fixture.make();
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pellora AI"));
    EXPECT_EQ(window->size(), QSize(1400, 800));
    EXPECT_TRUE(window->isMainWindow());
    auto* columns = window->findChild<QSplitter*>(QStringLiteral("mainColumns"));
    // Stops the test here on a missing splitter, before the next line dereferences it.
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->count(), 3);
    EXPECT_EQ(fixture.mainContentShown, 1);
}

TEST(MainWindow, ShowsAnEmptyViewUnderTheTestHarness)
{
    MainWindowFixture fixture;
    auto window = fixture.make(/*underTestHarness=*/true);
    window->show();
    EXPECT_EQ(window->findChild<QSplitter*>(), nullptr);
    EXPECT_EQ(window->findChild<StoreErrorView*>(), nullptr);
    EXPECT_EQ(fixture.mainContentShown, 0);
}

TEST(MainWindow, ShowsTheStoreErrorWhenTheStoreDidNotOpen)
{
    MainWindowFixture fixture(/*storeOpens=*/false);
    auto window = fixture.make();
    window->show();
    EXPECT_EQ(window->findChild<QSplitter*>(), nullptr);
    EXPECT_NE(window->findChild<StoreErrorView*>(), nullptr);
    EXPECT_TRUE(showsLabel(*window, QStringLiteral("Couldn't Open Your Notes")));
}

TEST(MainWindow, ShowsOnboardingUntilItIsCompletedThenSwitchesLive)
{
    MainWindowFixture fixture(true, /*onboarded=*/false);
    auto window = fixture.make();
    // A second window on the same settings shows that completing onboarding in one also switches
    // the other.
    auto other = fixture.make();
    window->show();
    other->show();
    EXPECT_TRUE(window->showsOnboarding());
    EXPECT_EQ(window->findChild<QSplitter*>(), nullptr);
    EXPECT_EQ(fixture.mainContentShown, 0); // no appearance while onboarding shows

    // The lookup takes a button without naming it, so the accessible name is checked before the
    // click.
    auto* start = window->findChild<QPushButton*>();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Get Started"));
    start->click();
    EXPECT_TRUE(fixture.settings.settings.hasCompletedOnboarding());
    // Both windows turn into the main content, each running the on-appear work.
    EXPECT_FALSE(window->showsOnboarding());
    EXPECT_FALSE(other->showsOnboarding());
    EXPECT_EQ(fixture.mainContentShown, 2);
}

TEST(MainWindow, ItsContentPublishesTheActionsForTheMenus)
{
    MainWindowFixture fixture;
    std::function<void(std::optional<MainWindowActions>)> publish;
    fixture.contents.mainContent = [&publish](const MainContentContext& context) {
        publish = context.publishActions;
        return new QWidget;
    };
    auto window = fixture.make();
    window->show();
    ASSERT_TRUE(publish);
    fixture.focused.setActiveWindow(window.get());
    // Being the active window isn't enough: no actions are available until the content publishes
    // some.
    EXPECT_FALSE(fixture.focused.current().has_value());
    MainWindowActions actions;
    actions.hasSelectedNote = true;
    publish(actions);
    ASSERT_TRUE(fixture.focused.current().has_value());
    EXPECT_TRUE(fixture.focused.current()->hasSelectedNote);
    // Back to onboarding: no actions for the menus.
    fixture.settings.settings.setHasCompletedOnboarding(false);
    EXPECT_FALSE(fixture.focused.current().has_value());
}

TEST(MainWindow, TitleNamesTheSelectedNoteOrTheSection)
{
    MainWindowFixture fixture;
    ModelContext& store = fixture.services->store().container->mainContext();
    Note* groceries = store.insert(std::make_unique<Note>(QStringLiteral("milk"), QStringLiteral("Groceries")));
    // The tag holds a QString::arg placeholder on purpose. The title must show it literally, so it
    // can't serve as a format string for later substitution.
    groceries->setTags({QStringLiteral("home %1")});
    Note* blank = store.insert(std::make_unique<Note>());
    store.save();
    fixture.contents.mainContent = [](const MainContentContext& context) {
        return new MainContentView(context, nullptr, NotePaneFactory {});
    };
    auto window = fixture.make();
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("All Notes")) << "first start";
    EXPECT_EQ(window->accessibleDescription(), QStringLiteral("Pellora AI"));
    MainWindowModel& model = window->findChild<MainContentView*>()->model();

    // The rows run in order on one model, and each sets both section and note. A selected note
    // names the window under All Notes, an untitled one gives "New Note", yet AI Chat keeps its
    // own title even with groceries selected. The last row must leave All Notes selected, because
    // the rename check below builds on it.
    const struct {
        std::optional<SidebarItem> item;
        const Note* note;
        QString title;
    } cases[] = {
        {SidebarItem::stickyNotes(), nullptr, "Sticky Notes"},
        {SidebarItem::meetingMinutes(), nullptr, "Meeting Minutes"},
        {SidebarItem::pinned(), nullptr, "Pinned"},
        {SidebarItem::starred(), nullptr, "Starred"},
        {SidebarItem::deletedNotes(), nullptr, "Deleted Notes"},
        {SidebarItem::tag("home %1"), nullptr, "home %1"},
        {std::nullopt, nullptr, "Pellora AI"},
        {SidebarItem::allNotes(), groceries, "Groceries"},
        {SidebarItem::allNotes(), blank, "New Note"},
        {SidebarItem::chat(), groceries, "AI Chat"},
        {SidebarItem::allNotes(), nullptr, "All Notes"},
    };
    for (const auto& step : cases) {
        model.setSelectedSidebarItem(step.item);
        model.setSelectedNoteId(step.note ? std::optional<QString>(step.note->id()) : std::nullopt);
        EXPECT_EQ(window->windowTitle(), step.title);
    }
    // Renaming the open note renames the window.
    model.setSelectedNoteId(groceries->id());
    groceries->setTitle(QStringLiteral("Shopping"));
    // Processes events until the title matches, so the new name may arrive through the event loop
    // instead of during setTitle().
    EXPECT_TRUE(test::processEventsUntil([&] { return window->windowTitle() == QLatin1String("Shopping"); }));
}

} // namespace
} // namespace pellora
