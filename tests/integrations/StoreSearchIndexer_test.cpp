// The desktop search index filled from the store: at once, and after saves while no main window
// keeps it.
#include "integrations/NoteSearchIndex.h"
#include "integrations/StoreSearchIndexer.h"

#include "base/Settings.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <functional>
#include <utility>
#include <vector>

namespace pellora {
namespace {

// A store in memory holding one note about the plumber, and settings of its own.
struct StoreWithPlumber {
    test::TemporaryFolder folder;
    QSettings stored{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    Settings settings{&stored};
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    Note* plumber = context.insert(std::make_unique<Note>(QString("Invoice from the plumber")));
};

TEST(StoreSearchIndexer, FillsTheIndexFromTheActiveNotesAndFollowsSavesOnlyWhileAsked)
{
    StoreWithPlumber world;
    ModelContext& context = world.context;
    Settings& settings = world.settings;
    Note* plumber = world.plumber;
    Note* trashed = context.insert(std::make_unique<Note>(QString("Old plumber quote")));
    trashed->setIsSoftDeleted(true);
    ASSERT_TRUE(context.save());

    NoteSearchIndex index;
    StoreSearchIndexer indexer(context, index, settings, /*afterSaveMs=*/10);
    indexer.reindexNow();
    EXPECT_EQ(index.search({"plumber"}), QStringList{plumber->id()}) << "notes in Deleted Notes are left out";

    bool follows = false;
    indexer.setFollowsSaves([&follows] { return follows; });
    Note* boiler = context.insert(std::make_unique<Note>(QString("Boiler service")));
    ASSERT_TRUE(context.save());
    test::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(index.search({"boiler"}).isEmpty()) << "a main window keeps the index meanwhile";

    follows = true;
    boiler->setBodyText(QStringLiteral("Boiler service, Tuesday"));
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(test::processEventsUntil([&] { return index.search({"tuesday"}) == QStringList{boiler->id()}; }, 30'000));
}

TEST(StoreSearchIndexer, AFillPutOffUntilTheFirstReadFindsEveryNoteWhicheverReaderComesFirst)
{
    StoreWithPlumber world;
    ModelContext& context = world.context;
    Settings& settings = world.settings;
    Note* plumber = world.plumber;
    ASSERT_TRUE(context.save());

    const std::vector<std::pair<const char*, std::function<QStringList(const NoteSearchIndex&)>>> readers = {
        {"search", [](const NoteSearchIndex& index) { return index.search({"plumber"}); }},
        {"content", [](const NoteSearchIndex& index) { return index.content()->search({"plumber"}); }},
        {"items", [](const NoteSearchIndex& index) { return QStringList{index.items().value(0).uniqueIdentifier}; }},
        {"item", [&plumber](const NoteSearchIndex& index) {
             const auto item = index.item(plumber->id());
             return item ? QStringList{item->uniqueIdentifier} : QStringList{};
         }},
    };
    for (const auto& [name, read] : readers) {
        NoteSearchIndex index;
        int changes = 0;
        QObject::connect(&index, &NoteSearchIndex::itemsChanged, [&changes] { ++changes; });
        StoreSearchIndexer indexer(context, index, settings);
        indexer.reindexWhenFirstRead();
        EXPECT_EQ(changes, 0) << name << ": nothing is indexed before it is read";
        EXPECT_EQ(read(index), QStringList{plumber->id()}) << name;
        EXPECT_EQ(read(index), QStringList{plumber->id()}) << name;
        EXPECT_EQ(changes, 1) << name << ": filled once";
    }

    // A newer index wins over the fill still pending.
    NoteSearchIndex index;
    StoreSearchIndexer indexer(context, index, settings);
    indexer.reindexWhenFirstRead();
    index.deleteAll();
    EXPECT_TRUE(index.search({"plumber"}).isEmpty());
    // An indexer gone before the first read leaves the index as it was.
    NoteSearchIndex orphan;
    {
        StoreSearchIndexer gone(context, orphan, settings);
        gone.reindexWhenFirstRead();
    }
    EXPECT_TRUE(orphan.items().isEmpty());
}

} // namespace
} // namespace pellora
