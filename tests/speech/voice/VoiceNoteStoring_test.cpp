// A finished voice note reaches the store with its chunks. A store that refuses writes keeps it
// pending, listed, and writes it with its retry once it can; the sentence says so. Another
// record's change the store refuses never counts against the voice note.
#include "speech/voice/VoiceNoteStoring.h"
#include "store/Chunk.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

std::unique_ptr<Note> voiceNote() { return std::make_unique<Note>(QStringLiteral("Buy milk and eggs."), std::nullopt); }

std::vector<Note*> voiceNotes(ModelContext& context)
{
    return context.fetch<Note>([](const Note& note) { return note.bodyText() == QStringLiteral("Buy milk and eggs."); });
}

TEST(VoiceNoteStoring, storesTheNoteWithItsChunks)
{
    auto container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    EXPECT_EQ(storeVoiceNote(context, voiceNote()), std::nullopt);
    EXPECT_FALSE(context.hasChanges());
    const auto notes = context.fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    const auto chunks = context.fetch<Chunk>([&](const Chunk& chunk) { return chunk.note() == notes[0]; });
    EXPECT_EQ(chunks.size(), 1u);
}

TEST(VoiceNoteStoring, aRefusedNoteStaysListedAndTheRetryWritesItOnceTheStoreTakesWrites)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("store/default.store"));
    {
        ModelContainerResult store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        ModelContext& context = store.container->mainContext();
        context.setAutosaveDelay(1000);
        context.setRetryDelays(20, 20);
        test::setRefusingWrites(context, true);

        const std::optional<QString> failure = storeVoiceNote(context, voiceNote());
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, context.saveFailure()->message) << "the store's own sentence";
        ASSERT_EQ(voiceNotes(context).size(), 1u) << "kept, and listed like any other note";
        EXPECT_EQ(voiceNotes(context).front()->chunks().size(), 1u);

        // The store's own retry writes it once the cause is gone; nobody saves by hand.
        QSignalSpy retried(&context, &ModelContext::saveFailed);
        QSignalSpy saved(&context, &ModelContext::didSave);
        ASSERT_TRUE(retried.wait(10'000)) << "the retry runs, and is refused while the cause lasts";
        EXPECT_EQ(saved.count(), 0);
        test::setRefusingWrites(context, false);
        ASSERT_TRUE(saved.wait(10'000));
        EXPECT_FALSE(context.hasChanges());
    }
    ModelContainerResult reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    ASSERT_EQ(voiceNotes(reopened.container->mainContext()).size(), 1u);
    EXPECT_EQ(voiceNotes(reopened.container->mainContext()).front()->chunks().size(), 1u);
}

TEST(VoiceNoteStoring, anotherNotesStuckChangeDoesNotMakeTheVoiceNoteFail)
{
    auto container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    Note* stuck = test::addStuckChange(context);

    EXPECT_EQ(storeVoiceNote(context, voiceNote()), std::nullopt);
    ASSERT_EQ(voiceNotes(context).size(), 1u);
    EXPECT_FALSE(voiceNotes(context).front()->hasPendingInsert()) << "in the file";
    EXPECT_TRUE(stuck->hasUnwritableChange());

    // Later saves keep the voice note: nothing took it back.
    EXPECT_FALSE(context.save());
    EXPECT_EQ(voiceNotes(context).size(), 1u);
}

} // namespace
} // namespace pellora
