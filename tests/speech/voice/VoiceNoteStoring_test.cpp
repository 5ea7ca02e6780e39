// A finished voice note reaches the store with its chunks; a save the store refuses shows its
// sentence and leaves no half-kept note pending behind the user's back.
#include "speech/voice/VoiceNoteStoring.h"
#include "store/Chunk.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

class VoiceNoteStoringTest : public ::testing::Test {
protected:
    ModelContext& context() { return container->mainContext(); }
    std::unique_ptr<Note> voiceNote() { return std::make_unique<Note>(QStringLiteral("Buy milk and eggs."), std::nullopt); }

    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
};

TEST_F(VoiceNoteStoringTest, storesTheNoteWithItsChunks)
{
    EXPECT_EQ(storeVoiceNote(context(), voiceNote()), std::nullopt);
    EXPECT_FALSE(context().hasChanges());
    const auto notes = context().fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    const auto chunks = context().fetch<Chunk>([&](const Chunk& chunk) { return chunk.note() == notes[0]; });
    EXPECT_EQ(chunks.size(), 1u);
}

TEST_F(VoiceNoteStoringTest, refusedSaveReportsAndLeavesNoPendingNote)
{
    auto& connection = StoreTestAccess::connection(context());
    ASSERT_TRUE(connection.execute(QStringLiteral("PRAGMA query_only = ON")));
    const std::optional<QString> failure = storeVoiceNote(context(), voiceNote());
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(context().fetch<Note>().empty());
    EXPECT_TRUE(context().fetch<Chunk>().empty());

    // Once the store takes writes again, nothing of the refused note turns up.
    ASSERT_TRUE(connection.execute(QStringLiteral("PRAGMA query_only = OFF")));
    EXPECT_TRUE(context().save());
    context().rollback();
    EXPECT_TRUE(context().fetch<Note>().empty());
}

} // namespace
} // namespace pellora
