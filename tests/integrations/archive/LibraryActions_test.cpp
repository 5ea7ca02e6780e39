/*
 * Exercises the library-wide actions (rebuild the search index, delete all notes, export, import)
 * by their two results: the title and sentence shown to the user, and what is left in the store or
 * on disk. The store tests use a real file, because failures are provoked by a second SQLite
 * connection that holds the write lock while the action tries to save. They then look both at the
 * open context and, after closing it, at the file opened afresh. A failed action must leave notes,
 * chunks and the user's own unsaved edits as they were.
 */
#include "integrations/LibraryActions.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "integrations/archive/ArchiveTestSupport.h"
#include "store/SqliteConnection.h"
#include "store/chunking/ChunkIndexPlan.h"
#include "store/chunking/ChunkingService.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>


namespace pellora {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened from looking like an empty one in a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(LibraryActionsTexts, RebuildAndDeleteConfirmationFor0_1And7)
{
    EXPECT_EQ(LibraryActions::rebuildMessage(0), QStringLiteral("All notes were re-indexed."));
    EXPECT_EQ(LibraryActions::rebuildMessage(1), QStringLiteral("All notes were re-indexed and 1 leftover entry was removed."));
    EXPECT_EQ(LibraryActions::rebuildMessage(7), QStringLiteral("All notes were re-indexed and 7 leftover entries were removed."));
    // 0, 1 and 7 stand for the three wordings of the rebuild message: no leftovers, the singular
    // and the plural. The confirmation text has one form for all of them.
    for (const int count : { 0, 1, 7 })
        EXPECT_EQ(LibraryActions::deleteConfirmationText(count),
                  QStringLiteral("Are you sure you want to delete all %1 notes, and everything in Deleted Notes? This "
                                 "action cannot be undone.").arg(count));
    EXPECT_EQ(LibraryActions::exportComplete(1).message, QStringLiteral("Exported 1 notes, including formatting and photos."));
}

class LibraryActionsStore : public testing::Test {
protected:
    test::TemporaryFolder folder;
    QString path = folder.filePath(QStringLiteral("default.store"));
    // `context` below refers into the container held here. A test that sets `opened` to {} to
    // close the store must not use `context`, or a Note pointer got from it, afterwards.
    ModelContainerResult opened = test::openFileStore(path);
    ModelContext& context = opened.container->mainContext();
    NotificationCenter notifications;

    // Three active notes (one a sub-note) with their chunks, and one in Deleted Notes.
    void fill(int leftovers)
    {
        Note* parent = context.insert(std::make_unique<Note>(QStringLiteral("Parent. Two sentences.")));
        Note* child = context.insert(std::make_unique<Note>(QStringLiteral("Child")));
        ASSERT_TRUE(child->setParentNote(parent));
        context.insert(std::make_unique<Note>(QStringLiteral("Third")));
        Note* binned = context.insert(std::make_unique<Note>(QStringLiteral("Binned")));
        // Chunks are made while all four notes are still active, so the binned note keeps one of
        // its own. The store then holds four chunks, of which three belong to active notes.
        for (Note* note : context.fetch<Note>())
            ChunkingService::rechunk(*note, context);
        binned->softDelete();
        for (int i = 0; i < leftovers; ++i)
            context.insert(std::make_unique<Chunk>(i, QStringLiteral("leftover"), 0, 8));
        ASSERT_TRUE(context.save());
    }

    // Another program holds the store's write lock while `action` runs.
    template <class F>
    auto whileLocked(F&& action)
    {
        SqliteConnection::Error error;
        auto other = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &error);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write.
        // The action can still read the store, but its save fails.
        EXPECT_TRUE(other && other->execute(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr));
        // The result is kept before the rollback, so the lock covers the whole action. The
        // rollback then frees the store without having changed anything.
        auto result = action();
        other->execute(QStringLiteral("ROLLBACK"), {}, nullptr);
        return result;
    }
};

TEST_F(LibraryActionsStore, CountsOnlyNotesOutsideDeletedNotes)
{
    fill(0);
    const auto active = LibraryActions::activeNotes(context);
    EXPECT_EQ(active.size(), 3u);
    EXPECT_EQ(LibraryActions::indexedPassages(active), 3);
}

TEST_F(LibraryActionsStore, RebuildReportsTheLeftoversItRemoved)
{
    for (const int leftovers : { 0, 1, 7 }) {
        fill(leftovers);
        const SettingsResult result = LibraryActions::rebuildSearchIndex(context);
        EXPECT_EQ(result, (SettingsResult { false, QStringLiteral("Search Index Rebuilt"), LibraryActions::rebuildMessage(leftovers) }));
        // Four chunks remain whatever the number of leftovers, so the rebuild covers the note in
        // Deleted Notes as well.
        EXPECT_EQ(context.fetchCount<Chunk>(), 4);
        // Empties the store for the next round. The notes' chunks have to go with them, or the
        // next rebuild would report them as extra leftovers.
        for (Note* note : context.fetch<Note>())
            context.deleteRecord(note);
        ASSERT_TRUE(context.save());
    }
}

TEST_F(LibraryActionsStore, AFailedRebuildChangesNothingAndSaysSo)
{
    fill(2);
    const SettingsResult result = whileLocked([&] { return LibraryActions::rebuildSearchIndex(context); });
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.title, QStringLiteral("Couldn't Rebuild Index"));
    EXPECT_TRUE(result.message.endsWith(QStringLiteral(" The search index was left as it was."))) << result.message.toStdString();
    // A failed save alone would leave the rebuild's changes pending, and the next save would write
    // them after all. No pending changes and all six chunks, leftovers included, show that they
    // were taken back.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.fetchCount<Chunk>(), 6);
}

// The passages are cut on a worker while the user goes on writing; a rebuild whose save then
// fails takes none of those edits with it.
TEST_F(LibraryActionsStore, EditsMadeWhileThePassagesAreCutOutliveAFailedRebuild)
{
    fill(0);
    // These are the steps of a rebuild taken one by one, so that an edit can be placed between
    // them: begin, plan from the input gathered from the context, and finish. The title is changed
    // after the plan exists and isn't saved, so it is pending when finishRebuild() fails.
    ASSERT_EQ(LibraryActions::beginRebuild(context), std::nullopt);
    const auto plan = planChunkIndex(chunkIndexInput(context));
    ASSERT_TRUE(plan.has_value());
    Note* edited = context.fetch<Note>().front();
    edited->setTitle(QStringLiteral("Written during the rebuild"));

    const SettingsResult result = whileLocked([&] { return LibraryActions::finishRebuild(context, *plan); });
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.title, QStringLiteral("Couldn't Rebuild Index"));
    EXPECT_EQ(edited->title(), QStringLiteral("Written during the rebuild"));
    ASSERT_TRUE(context.save()) << "the edit is still pending and saves once the store is free";
    // The store is closed first, so the title found below comes from the file and not from memory.
    opened = {};
    auto reopened = test::openFileStore(path);
    EXPECT_EQ(reopened.container->mainContext()
                  .fetch<Note>([](const Note& n) { return n.title() == QStringLiteral("Written during the rebuild"); })
                  .size(),
              1u);
}

TEST_F(LibraryActionsStore, DeleteAllTellsTheMainWindowFirstAndRemovesEverything)
{
    fill(0);
    std::vector<qsizetype> notesWhenTold;
    // Counts the notes at the moment of the notification. The single entry of 4 expected below
    // proves two things: it was sent once, and the notes, the binned one included, still existed
    // then, so a listener can let go of them in time.
    notifications.addObserver(NotificationName::willDeleteAllNotes, nullptr,
                              [&](const QVariant&) { notesWhenTold.push_back(context.fetchCount<Note>()); });
    EXPECT_EQ(LibraryActions::deleteAllNotes(context, notifications), std::nullopt);
    EXPECT_EQ(notesWhenTold, std::vector<qsizetype> { 4 });
    EXPECT_EQ(context.fetchCount<Note>(), 0);
    EXPECT_EQ(context.fetchCount<Chunk>(), 0);
    EXPECT_EQ(LibraryActions::indexedPassages(LibraryActions::activeNotes(context)), 0);
}

TEST_F(LibraryActionsStore, AFailedDeleteAllKeepsEveryNoteAndSaysSo)
{
    fill(0);
    const auto result = whileLocked([&] { return LibraryActions::deleteAllNotes(context, notifications); });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isError);
    EXPECT_EQ(result->title, QStringLiteral("Couldn't Delete Notes"));
    EXPECT_TRUE(result->message.endsWith(QStringLiteral(" No notes were deleted."))) << result->message.toStdString();
    // All four notes are back in the context, the binned one too, and nothing is left pending that
    // a later save could turn into a deletion.
    EXPECT_EQ(context.fetchCount<Note>(), 4);
    EXPECT_FALSE(context.hasChanges());
    // The user's notes are all still in the file too.
    opened = {};
    auto reopened = test::openFileStore(path);
    EXPECT_EQ(reopened.container->mainContext().fetchCount<Note>(), 4);
}

TEST_F(LibraryActionsStore, EditsMadeBeforeAFailedDeleteAllAreKept)
{
    fill(0);
    Note* edited = context.fetch<Note>().front();
    edited->setTitle(QStringLiteral("Edited just now"));
    // The user's edit is written before the deletion starts; only the deletion fails.
    SqliteConnection::Error error;
    auto other = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &error);
    bool locked = false;
    // The lock is taken from inside the notification, which comes after the pending edit was saved
    // and before the deletion is. Taken any earlier, it would make the saving of the edit fail
    // instead.
    notifications.addObserver(NotificationName::willDeleteAllNotes, nullptr, [&](const QVariant&) {
        locked = other->execute(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr);
    });
    const auto result = LibraryActions::deleteAllNotes(context, notifications);
    // True means that the observer ran and that no write transaction was open at that point, so
    // the failure below is the deletion's.
    ASSERT_TRUE(locked);
    other->execute(QStringLiteral("ROLLBACK"), {}, nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(edited->title(), QStringLiteral("Edited just now"));
    opened = {};
    auto reopened = test::openFileStore(path);
    const auto titled = reopened.container->mainContext().fetch<Note>(
        [](const Note& n) { return n.title() == QStringLiteral("Edited just now"); });
    EXPECT_EQ(titled.size(), 1u);
}

TEST(LibraryActionsFiles, AFailedExportLeavesTheExistingFileIntact)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("pellora-ai-export-2024-03-05.json"));
    ASSERT_EQ(LibraryActions::writeExport(path, "previous archive", 2),
              (SettingsResult { false, QStringLiteral("Export Complete"),
                                QStringLiteral("Exported 2 notes, including formatting and photos.") }));

    SettingsResult result;
    {
        // The limit of 4096 bytes makes a write of 64 KiB fail partway, as a full disk would. It
        // ends with the block, before the results are examined.
        test::ScopedFileSizeLimit limit(4096);
        // Without a working limit the export would succeed and the test would say nothing about
        // failures.
        ASSERT_TRUE(limit.isActive());
        result = LibraryActions::writeExport(path, QByteArray(64 * 1024, 'x'), 9);
    }

    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.title, QStringLiteral("Export Failed"));
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(contentOf(path), "previous archive");
    // Hidden files are listed as well, so a partly written temporary file left beside the archive
    // would be counted.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(LibraryActionsFiles, ImportOutcomes)
{
    test::TemporaryFolder folder;
    NoteArchiveError error;
    EXPECT_FALSE(LibraryActions::readArchiveFile(folder.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("The file “missing.json” couldn't be opened."))) << error.message.toStdString();
    EXPECT_EQ(LibraryActions::importOutcome(std::nullopt, error), (SettingsResult { true, QStringLiteral("Import Failed"), error.message }));
    // The sentences depend on the counts: the one on skipped notes is there for 2 and left out for
    // 0, and the one on nesting appears when the third count isn't zero.
    EXPECT_EQ(LibraryActions::importOutcome(NoteArchive::ImportCounts { 5, 2 }, {}),
              (SettingsResult { false, QStringLiteral("Import Complete"), QStringLiteral("Imported 5 notes. Skipped 2 already in your library.") }));
    EXPECT_EQ(LibraryActions::importOutcome(NoteArchive::ImportCounts { 5'000, 0, 4'899 }, {}),
              (SettingsResult { false, QStringLiteral("Import Complete"),
                                QStringLiteral("Imported 5000 notes. 4899 sub-notes nested deeper than 100 levels were "
                                               "placed at level 100.") }));
}

} // namespace
} // namespace pellora
