#include "integrations/QuickCaptureDraft.h"

#include "base/Announcer.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

std::vector<Note*> allNotes(const ModelContainerResult& store) { return store.container->mainContext().fetch<Note>(); }

TEST(QuickCapture, SavesTheTrimmedTextAsAStickyNoteAndAnnounces)
{
    ModelContainerResult store{test::makeMemoryContainer(), std::nullopt};
    Announcer announcer;
    QSignalSpy announced(&announcer, &Announcer::announced);
    QuickCaptureDraft draft;
    draft.setText("  Groceries\nmilk\n");
    draft.setProblem(QString("old problem"));
    EXPECT_EQ(saveQuickCapture(draft, store, &announcer), QuickCaptureSaveOutcome::hidePanel);
    const auto notes = allNotes(store);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front()->bodyText(), "Groceries\nmilk");
    EXPECT_FALSE(notes.front()->title());
    EXPECT_EQ(notes.front()->displayTitle(), "Groceries");
    EXPECT_TRUE(notes.front()->tags().isEmpty());
    EXPECT_FALSE(notes.front()->chunks().empty());
    EXPECT_TRUE(draft.text().isEmpty());
    EXPECT_FALSE(draft.problem());
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.front().front().toString(), "Note saved");
}

TEST(QuickCapture, BlankTextHidesAndStoresNothing)
{
    ModelContainerResult store{test::makeMemoryContainer(), std::nullopt};
    QuickCaptureDraft draft;
    draft.setText(" \n\t");
    EXPECT_FALSE(draft.canSave());
    EXPECT_EQ(saveQuickCapture(draft, store, nullptr), QuickCaptureSaveOutcome::hidePanel);
    EXPECT_TRUE(allNotes(store).empty());
    EXPECT_EQ(draft.text(), " \n\t");
}

TEST(QuickCapture, AFailedSaveKeepsTheTextAndARetryMakesOneNote)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath("store/default.store");
    ModelContainerResult store = test::openFileStore(path);
    ASSERT_TRUE(store.isOpen());
    QuickCaptureDraft draft;
    draft.setText("Call the plumber");

    SqliteConnection::Error error;
    auto other = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &error);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute("BEGIN IMMEDIATE", {}, &error));
    EXPECT_EQ(saveQuickCapture(draft, store, nullptr), QuickCaptureSaveOutcome::keepPanel);
    ASSERT_TRUE(other->execute("ROLLBACK", {}, &error));
    EXPECT_EQ(draft.text(), "Call the plumber");
    EXPECT_EQ(draft.problem(), QuickCaptureDraft::saveFailedText());

    EXPECT_EQ(saveQuickCapture(draft, store, nullptr), QuickCaptureSaveOutcome::hidePanel);
    ASSERT_TRUE(store.container->mainContext().save());
    EXPECT_EQ(allNotes(store).size(), 1u);
    EXPECT_FALSE(draft.problem());

    ModelContainerResult closed{nullptr, StoreError{"damaged"}};
    draft.setText("Another");
    EXPECT_EQ(saveQuickCapture(draft, closed, nullptr), QuickCaptureSaveOutcome::keepPanel);
    EXPECT_EQ(draft.problem(), QuickCaptureDraft::saveFailedText());
}

} // namespace
} // namespace pellora
