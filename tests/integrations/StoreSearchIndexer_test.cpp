// The desktop search index filled from the store: at once, and after saves while no main window
// keeps it.
#include "integrations/NoteSearchIndex.h"
#include "integrations/NoteEntity.h"
#include "integrations/StoreSearchIndexer.h"

#include "base/Settings.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QThreadPool>

#include <functional>
#include <utility>
#include <vector>

namespace pellora {
namespace {

// A store in memory holding one note about the plumber, and settings of its own.
struct StoreWithPlumber {
    // Member order matters, since members are built from top to bottom and destroyed in reverse.
    // The settings file needs the folder, Settings points at stored, and the note needs the
    // context, which in turn refers into the container.
    test::TemporaryFolder folder;
    QSettings stored{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    Settings settings{&stored};
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    // The context takes ownership and this is a plain pointer to the inserted note. It isn't saved
    // yet; each test calls save itself, after adding whatever else it needs.
    Note* plumber = context.insert(std::make_unique<Note>(QString("Invoice from the plumber")));
};

TEST(StoreSearchIndexer, FillsTheIndexFromTheActiveNotesAndFollowsSavesOnlyWhileAsked)
{
    StoreWithPlumber world;
    ModelContext& context = world.context;
    Settings& settings = world.settings;
    Note* plumber = world.plumber;
    // Contains "plumber" too, so a search that returns just the other note's id shows that the
    // soft-deleted one was skipped and not merely unmatched.
    Note* trashed = context.insert(std::make_unique<Note>(QString("Old plumber quote")));
    trashed->setIsSoftDeleted(true);
    ASSERT_TRUE(context.save());

    NoteSearchIndex index;
    // The short delay after a save keeps the waits below brief.
    StoreSearchIndexer indexer(context, index, settings, /*afterSaveMs=*/10);
    indexer.reindexNow();
    EXPECT_EQ(index.search({"plumber"}), QStringList{plumber->id()}) << "notes in Deleted Notes are left out";

    bool follows = false;
    // The callback reads the local flag by reference, so changing follows later takes effect
    // without registering anything again.
    indexer.setFollowsSaves([&follows] { return follows; });
    Note* boiler = context.insert(std::make_unique<Note>(QString("Boiler service")));
    ASSERT_TRUE(context.save());
    // Waits the full 100, ten times the indexer's delay, so a reindex wrongly set off by the save
    // would have had time to show up.
    test::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(index.search({"boiler"}).isEmpty()) << "a main window keeps the index meanwhile";

    follows = true;
    // The earlier save was not followed, so a new change and save are needed to set off a reindex.
    // "Tuesday" occurs only in the edited text, which proves the index holds the new version.
    boiler->setBodyText(QStringLiteral("Boiler service, Tuesday"));
    ASSERT_TRUE(context.save());
    // A generous limit for slow machines; the wait ends as soon as the note is found.
    EXPECT_TRUE(test::processEventsUntil([&] { return index.search({"tuesday"}) == QStringList{boiler->id()}; }, 30'000));
}

TEST(StoreSearchIndexer, AFillPutOffUntilTheFirstReadFindsEveryNoteWhicheverReaderComesFirst)
{
    StoreWithPlumber world;
    ModelContext& context = world.context;
    Settings& settings = world.settings;
    Note* plumber = world.plumber;
    ASSERT_TRUE(context.save());

    // Each entry is a different way to read the index, reduced to a list of ids so that one
    // comparison fits all. A pending fill must be carried out by whichever is called first. A new
    // reading method on the index belongs in this table.
    const std::vector<std::pair<const char*, std::function<QStringList(const NoteSearchIndex&)>>> readers = {
        {"search", [](const NoteSearchIndex& index) { return index.search({"plumber"}); }},
        {"content", [](const NoteSearchIndex& index) { return index.content()->search({"plumber"}); }},
        {"items", [](const NoteSearchIndex& index) { return QStringList{index.items().value(0).uniqueIdentifier}; }},
        {"item", [&plumber](const NoteSearchIndex& index) {
             // A missing item becomes an empty list, so the comparison fails cleanly instead of
             // reading an empty optional.
             const auto item = index.item(plumber->id());
             return item ? QStringList{item->uniqueIdentifier} : QStringList{};
         }},
    };
    for (const auto& [name, read] : readers) {
        // Each reader needs a fresh index, because the first read uses up the pending fill.
        NoteSearchIndex index;
        int changes = 0;
        QObject::connect(&index, &NoteSearchIndex::itemsChanged, [&changes] { ++changes; });
        StoreSearchIndexer indexer(context, index, settings);
        indexer.reindexWhenFirstRead();
        EXPECT_EQ(changes, 0) << name << ": nothing is indexed before it is read";
        EXPECT_EQ(read(index), QStringList{plumber->id()}) << name;
        // The second read must find the same note without filling again, which the change count of
        // 1 confirms.
        EXPECT_EQ(read(index), QStringList{plumber->id()}) << name;
        EXPECT_EQ(changes, 1) << name << ": filled once";
    }

    // A newer index wins over the fill still pending.
    NoteSearchIndex index;
    StoreSearchIndexer indexer(context, index, settings);
    indexer.reindexWhenFirstRead();
    // Clearing counts as the newer state, so the read that follows must not bring the postponed
    // fill back to life.
    index.deleteAll();
    EXPECT_TRUE(index.search({"plumber"}).isEmpty());
    // An indexer gone before the first read leaves the index as it was.
    NoteSearchIndex orphan;
    {
        // The inner scope ends the indexer's life while its fill is still pending, and the read
        // after it must not reach into the destroyed object.
        StoreSearchIndexer gone(context, orphan, settings);
        gone.reindexWhenFirstRead();
    }
    EXPECT_TRUE(orphan.items().isEmpty());
}

TEST(NoteSearchIndex, AReindexInTheBackgroundArrivesLaterAndAReadBeforeItSeesItAtOnce)
{
    StoreWithPlumber world;
    ASSERT_TRUE(world.context.save());
    // One list of notes serves both indexes below, so the two paths, arriving and being read
    // early, start from the same input.
    const std::vector<Note*> notes = NoteEntityQuery::fetchNotes(world.context);

    NoteSearchIndex arriving;
    int changes = 0;
    QObject::connect(&arriving, &NoteSearchIndex::itemsChanged, [&changes] { ++changes; });
    arriving.reindexInBackground(notes, true);
    EXPECT_TRUE(arriving.isReindexing());
    EXPECT_EQ(changes, 0) << "nothing changes until the items come";
    // The items are handed over through the event loop, so the index can't change between the call
    // above and this wait.
    ASSERT_TRUE(test::processEventsUntil([&arriving] { return !arriving.isReindexing(); }));
    EXPECT_EQ(changes, 1);
    // An index filled on a worker must hold the same item as one made directly from the note.
    EXPECT_EQ(arriving.items().value(0), searchableItem(*world.plumber));

    // Read before the worker's items came: made at once from the same copy; the late ones are
    // then dropped.
    NoteSearchIndex readFirst;
    int readChanges = 0;
    QObject::connect(&readFirst, &NoteSearchIndex::itemsChanged, [&readChanges] { ++readChanges; });
    readFirst.reindexInBackground(notes, true);
    EXPECT_EQ(readFirst.search({"plumber"}), QStringList{world.plumber->id()});
    EXPECT_FALSE(readFirst.isReindexing());
    // The worker has to finish first and its queued delivery has to be processed after that. Only
    // then does a count of 1 prove that the late items were dropped, rather than still on their
    // way.
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QCoreApplication::processEvents();
    EXPECT_EQ(readChanges, 1);
}

TEST(NoteSearchIndex, AnOlderBackgroundReindexNeverReplacesANewerOne)
{
    StoreWithPlumber world;
    ASSERT_TRUE(world.context.save());
    const std::vector<Note*> notes = NoteEntityQuery::fetchNotes(world.context);
    // Each replacement leaves the index empty, so a single item from the older reindex arriving
    // late would be visible at the end.
    const std::vector<std::pair<const char*, std::function<void(NoteSearchIndex&)>>> newer = {
        {"a background reindex", [](NoteSearchIndex& index) { index.reindexInBackground({}, true); }},
        {"a reindex", [](NoteSearchIndex& index) { index.reindexAll({}, true); }},
        {"deleteAll", [](NoteSearchIndex& index) { index.deleteAll(); }},
    };
    for (const auto& [name, replace] : newer) {
        SCOPED_TRACE(name);
        NoteSearchIndex index;
        index.reindexInBackground(notes, true);
        // Runs before any event is processed, so the first reindex can't have been delivered yet
        // and is really overtaken.
        replace(index);
        QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
        QCoreApplication::processEvents();
        EXPECT_TRUE(index.items().isEmpty());
    }
    // An index gone before its items come is not called.
    auto gone = std::make_unique<NoteSearchIndex>();
    // There is nothing left to compare afterwards; the check is that waiting for the worker and
    // processing its delivery doesn't touch the destroyed index.
    gone->reindexInBackground(notes, true);
    gone.reset();
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QCoreApplication::processEvents();
}

} // namespace
} // namespace pellora
