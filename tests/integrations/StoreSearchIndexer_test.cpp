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

namespace pellora {
namespace {

TEST(StoreSearchIndexer, FillsTheIndexFromTheActiveNotesAndFollowsSavesOnlyWhileAsked)
{
    test::TemporaryFolder folder;
    QSettings stored(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Settings settings(&stored);
    auto container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    Note* plumber = context.insert(std::make_unique<Note>(QString("Invoice from the plumber")));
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

} // namespace
} // namespace pellora
