/*
 * Checks that notes whose passages lag behind their body are found and cut again after the store
 * is reopened. The first half writes a store file with one outdated note, one current note, one
 * never cut and one holding just whitespace, then closes it. The second half opens the same file,
 * lists the stale notes, starts the renewal and runs the event loop until the new passages show
 * up. A last look at the list proves that the renewal settles the matter.
 */
#include "store/chunking/StalePassages.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/ChunkingService.h"
#include "support/Deadline.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Finds notes again by their text, because pointers from the first store mean nothing once it is
// reopened. Gives null when no body matches.
Note* noteStartingWith(ModelContext& context, const QString& start)
{
    for (Note* note : context.fetch<Note>())
        if (note->bodyText().startsWith(start))
            return note;
    return nullptr;
}

// Lists passage ids in the note's order, so that equal lists before and after show that the
// passages were not replaced.
QStringList chunkIdsOf(const Note& note)
{
    QStringList ids;
    for (const Chunk* chunk : note.chunks())
        ids << chunk->id();
    return ids;
}

bool passagesHold(const Note& note, const QString& words)
{
    for (const Chunk* chunk : note.chunks())
        if (chunk->text().contains(words))
            return true;
    return false;
}

// A quit cut a renewal short: the body and its date of change were written, the passages cut on
// a worker were not. The next start finds the note and cuts it again; notes whose passages follow
// their body are left alone.
TEST(StalePassages, ANoteRenewedWithoutItsPassagesIsCutAgainAtTheNextStart)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    QStringList keptIds;
    {
        // The store lives inside this block so that it is closed before the same path is opened
        // again below.
        auto store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        ModelContext& context = store.container->mainContext();
        for (const char* body : { "Cut short. Its first words.", "Up to date. Its passages follow it." }) {
            Note* note = context.insert(std::make_unique<Note>(QString::fromLatin1(body)));
            ChunkingService::rechunk(*note, context);
        }
        context.insert(std::make_unique<Note>(QStringLiteral("Never cut.")));
        // Whitespace gives nothing to cut, so this note has no passages and still must not be
        // reported as stale.
        context.insert(std::make_unique<Note>(QStringLiteral("  \n")));
        ASSERT_TRUE(context.save());
        Note* upToDate = noteStartingWith(context, QStringLiteral("Up to date."));
        keptIds = chunkIdsOf(*upToDate);
        // The boundary case: a body changed at the very moment its passage was made counts as up
        // to date.
        upToDate->setUpdatedAt(upToDate->chunks().front()->createdAt());
        Note* cutShort = noteStartingWith(context, QStringLiteral("Cut short."));
        cutShort->setBodyText(cutShort->bodyText() + QStringLiteral(" The last word."));
        // One millisecond past the passage's creation is enough to make the note stale. It is set
        // after the body, so this date is the one saved.
        const QDateTime renewed = cutShort->chunks().front()->createdAt().addMSecs(1);
        cutShort->setUpdatedAt(renewed);
        ASSERT_TRUE(context.save());
        // Passages made from now on are newer than that renewal.
        ASSERT_TRUE(test::pollUntil([&renewed] { return QDateTime::currentDateTimeUtc() > renewed; }));
    }

    auto store = test::openFileStore(path);
    ASSERT_TRUE(store.isOpen());
    ModelContext& context = store.container->mainContext();
    Note* cutShort = noteStartingWith(context, QStringLiteral("Cut short."));
    Note* neverCut = noteStartingWith(context, QStringLiteral("Never cut."));
    Note* upToDate = noteStartingWith(context, QStringLiteral("Up to date."));
    ASSERT_FALSE(passagesHold(*cutShort, QStringLiteral("last word")));
    EXPECT_EQ(notesWithStalePassages(context), (std::vector<Note*> { cutShort, neverCut }));

    // The count covers the outdated note and the uncut one. Their passages may arrive later, which
    // is why the test then processes events instead of checking at once.
    EXPECT_EQ(renewStalePassages(context), 2);
    ASSERT_TRUE(test::processEventsUntil([&] {
        return passagesHold(*cutShort, QStringLiteral("last word")) && passagesHold(*neverCut, QStringLiteral("Never cut."));
    }));
    EXPECT_EQ(chunkIdsOf(*upToDate), keptIds);
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(notesWithStalePassages(context).empty()) << "renewed once, not at every start";
}

} // namespace
} // namespace pellora
