// The app's own message boxes (the quit question, the update notice, About) while the window they
// were shown over goes: a box that belongs to no window stays and its answer still counts; one
// that belongs to the window goes with it; one whose owner goes closes without an answer.
#include "app/views/AppCommands.h"
#include "app/views/LaunchWork.h"
#include "app/views/QuitGuard.h"
#include "app/views/WindowManager.h"
#include "app/shell/FakeServiceFactory.h"
#include "app/AppServices.h"
#include "base/Announcer.h"
#include "base/Settings.h"
#include "store/StoreTestSupport.h"
#include "support/ModalAnswer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Compares the whole text, so a button with a mnemonic ("&Try Again") would not be found. Null
// when there is no match.
QAbstractButton* buttonNamed(QWidget* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A window the user works in, active when the box opens; the test closes it meanwhile.
std::unique_ptr<QWidget> activeWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    window->show();
    window->activateWindow();
    // Activation arrives through the event loop; a box opened before it would not find this window
    // active. EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

// The store's file is full: every save fails until `makeRoom`.
class FullStore {
public:
    // Caps the database at the pages it already has, then inserts a note of 40,000 characters that
    // needs more. The cap has to come first, so that no save can write the note before it. The
    // insert leaves the note pending in the context, which is what hasUnsaved() reports.
    FullStore()
    {
        m_store = test::openMemoryStore();
        ModelContext& context = m_store.container->mainContext();
        qint64 pages = 0;
        EXPECT_TRUE(connection().query(QStringLiteral("PRAGMA page_count"), {}, [&pages](const SqliteRow& row) {
            pages = row.integer(0);
            return false;
        }));
        EXPECT_TRUE(connection().execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        context.insert(std::make_unique<Note>(QString(40'000, u'w'), std::optional<QString>(QStringLiteral("Long"))));
    }
    // Lifts the cap far above the current size, so the pending note fits at the next save.
    void makeRoom() { EXPECT_TRUE(connection().execute(QStringLiteral("PRAGMA max_page_count = 1073741823"))); }
    const ModelContainerResult& store() const { return m_store; }
    bool hasUnsaved() const { return m_store.container->mainContext().hasChanges(); }

private:
    // SQLite keeps max_page_count per connection, so the cap must be set on the one the main
    // context saves through.
    SqliteConnection& connection() { return StoreTestAccess::connection(m_store.container->mainContext()); }
    ModelContainerResult m_store;
};

TEST(QuitQuestion, OutlivesTheWindowThatWasActiveAndTryAgainStillSaves)
{
    FullStore full;
    // Must be active before quitting starts; otherwise the question would have no window it could
    // wrongly attach to.
    auto window = activeWindow();
    QuitGuard guard(full.store());
    QPointer<QWidget> asked;
    // The QPointer turns null if the question is deleted along with the window, which the
    // assertion after the wait would show.
    const test::ModalAnswer closeTheWindow([&](QWidget* question) {
        asked = question;
        window.reset();
    });
    guard.quitApplication();
    ASSERT_TRUE(closeTheWindow.wait());
    ASSERT_FALSE(asked.isNull());
    // Qt deletes child widgets with their parent, so having none is what lets the question outlive
    // the window.
    EXPECT_EQ(asked->parentWidget(), nullptr);
    EXPECT_TRUE(full.hasUnsaved());

    full.makeRoom();
    QAbstractButton* tryAgain = buttonNamed(asked, QStringLiteral("Try Again"));
    ASSERT_NE(tryAgain, nullptr);
    // The click must save before it returns: no event is processed before the next check.
    tryAgain->click();
    EXPECT_FALSE(full.hasUnsaved()) << "saved on Try Again";
}

TEST(QuitQuestion, GoesWithoutAnAnswerWhenItsGuardGoes)
{
    FullStore full;
    auto guard = std::make_unique<QuitGuard>(full.store());
    QPointer<QWidget> asked;
    const test::ModalAnswer removeTheGuard([&](QWidget* question) {
        asked = question;
        guard.reset();
    });
    guard->quitApplication();
    ASSERT_TRUE(removeTheGuard.wait());
    // Runs a pending deleteLater() now, without a turn of the event loop. The check after it
    // accepts a question that is deleted or merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(asked.isNull() || !asked->isVisible());
    // Closing without an answer neither saves the pending note nor throws it away.
    EXPECT_TRUE(full.hasUnsaved());
}

// The app's shell without windows: its menu commands.
struct Shell {
    // Member order matters: services is built from settings and factory, windows from services and
    // announcer, and destruction runs the other way round.
    test::TestSettings settings;
    test::FakeServiceFactory factory;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>(settings.settings, factory, false);
    Announcer announcer;
    WindowManager windows {*services, {}, announcer, false, [] {}};
};

TEST(UpdateNotice, OutlivesTheActiveWindowAndGoesWithTheLaunchWork)
{
    Shell shell;
    UpdateCheckResult news;
    news.kind = UpdateCheckResult::Kind::available;
    news.info.version = QVersionNumber(99, 0);
    news.info.downloadPage = QUrl(QStringLiteral("https://example.org/download"));

    // Both rounds share the shell and the news; the launch work, the window and the list of opened
    // addresses are new in each.
    for (const bool launchWorkGoes : {false, true}) {
        SCOPED_TRACE(launchWorkGoes ? "the launch work goes" : "the window goes");
        auto launch = std::make_unique<LaunchWork>(shell.settings.settings, shell.windows.commands());
        QList<QUrl> opened;
        // Collects the address instead of opening a browser, so the size of the list tells whether
        // the answer took effect.
        launch->setUrlOpenerForTesting([&opened](const QUrl& url) { opened << url; });
        auto window = activeWindow();
        QPointer<QWidget> shown;
        const test::ModalAnswer answer([&](QWidget* box) {
            shown = box;
            window.reset();
            if (launchWorkGoes)
                launch.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // With the launch work gone the box should be gone too, so nothing is clicked and no
            // address is opened. When only the window went, the box is still there and the click
            // opens one.
            if (shown && shown->isVisible())
                buttonNamed(shown, QStringLiteral("Open Download Page"))->click();
        });
        launch->showResult(news);
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(opened.size(), launchWorkGoes ? 0 : 1);
    }
}

TEST(AboutBox, GoesWithTheWindowItWasShownOver)
{
    Shell shell;
    auto window = activeWindow();
    QPointer<QWidget> shown;
    const test::ModalAnswer closeTheWindow([&](QWidget* box) {
        shown = box;
        window.reset();
    });
    shell.windows.commands().action(MenuCommand::about)->trigger();
    ASSERT_TRUE(closeTheWindow.wait());
    // No deferred deletes are sent here: a child box is deleted in its window's destructor, so the
    // pointer is null already.
    EXPECT_TRUE(shown.isNull());
}

} // namespace
} // namespace pellora
