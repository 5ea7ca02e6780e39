/*
 * Tests that rebuildPhotoChunks swaps a photo's passages for ones cut from its current OCR text,
 * in a store held in memory. A photo is inserted, given text and rebuilt, and its chunks() list is
 * then read. Passages belonging to the note's own text or to another photo act as bystanders that
 * a rebuild has to leave in place. The rebuild reads the text stored on the photo, so setOcrText
 * has to come before it.
 */
#include "store/chunking/PhotoChunks.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/ChunkingService.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using PhotoChunks = test::MemoryStoreTest;

TEST_F(PhotoChunks, ReplaceOnlyThePhotosOwnPassagesWithTheShorterPhotoSizes)
{
    Note* note = context().insert(std::make_unique<Note>(QStringLiteral("The note's own text.")));
    ChunkingService::rechunk(*note, context());
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(QByteArray("img"), std::nullopt, 0, note));
    auto* other = context().insert(std::make_unique<PhotoAttachment>(QByteArray("img"), std::nullopt, 1, note));
    // Both passages hang on the same note and differ in their photo, so a rebuild that picked what
    // to delete by note would wrongly take the second one too.
    Chunk* stale = context().insert(std::make_unique<Chunk>(0, QStringLiteral("old text"), 0, 8, note, photo));
    Chunk* kept = context().insert(std::make_unique<Chunk>(0, QStringLiteral("other photo"), 0, 11, note, other));

    // About 1,300 characters of sentences: several passages at the photo size.
    QStringList sentences;
    // The number is padded to two digits, which makes each sentence 31 characters long: 40 of them
    // with 39 joining spaces come to 1,279.
    for (int i = 0; i < 40; ++i)
        sentences << QStringLiteral("Line %1 of the scanned receipt.").arg(i, 2, 10, QLatin1Char('0'));
    photo->setOcrText(sentences.join(QLatin1Char(' ')));
    rebuildPhotoChunks(*photo, context());

    EXPECT_TRUE(stale->isDeleted());
    EXPECT_FALSE(kept->isDeleted());
    // The expected passages come from the same cutter with the photo sizes, so the test holds when
    // those constants change, as long as the text still gives three passages.
    const auto expected = ChunkingService::chunk(photo->ocrText(), photoMaxChunkSize, photoOverlap);
    ASSERT_GE(expected.size(), 3);
    ASSERT_EQ(photo->chunks().size(), static_cast<size_t>(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Chunk* chunk = photo->chunks()[static_cast<size_t>(i)];
        EXPECT_EQ(chunk->text(), expected[i].text);
        EXPECT_EQ(chunk->chunkIndex(), expected[i].chunkIndex);
        EXPECT_EQ(chunk->startChar(), expected[i].startChar);
        EXPECT_EQ(chunk->note(), note);
        EXPECT_EQ(chunk->photoAttachment(), photo);
    }
    // The note's text passage, the other photo's and the new ones.
    EXPECT_EQ(note->chunks().size(), 2 + photo->chunks().size());

    // Without text the old passages go and nothing takes their place.
    photo->setOcrText(QString());
    rebuildPhotoChunks(*photo, context());
    EXPECT_TRUE(photo->chunks().empty());
    EXPECT_TRUE(context().save());
}

TEST_F(PhotoChunks, TwiceInARowLeavesOneSet)
{
    Note* note = context().insert(std::make_unique<Note>(QStringLiteral("Body")));
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, note));
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Sentence number %1 of the scanned page. ").arg(i);
    photo->setOcrText(text);
    rebuildPhotoChunks(*photo, context());
    const std::size_t once = photo->chunks().size();
    ASSERT_GT(once, 1u);
    rebuildPhotoChunks(*photo, context());
    EXPECT_EQ(photo->chunks().size(), once);
    // The note itself was never cut, so a count over the whole store would show a first set that
    // had merely been detached from the photo.
    EXPECT_EQ(context().fetchCount<Chunk>(), static_cast<qsizetype>(once));
}

TEST_F(PhotoChunks, APhotoWithoutANoteGetsPassagesWithoutANote)
{
    // With no note to inherit from, the passage must still be stored and saved with a null note.
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, nullptr));
    photo->setOcrText(QStringLiteral("Loose photo text."));
    rebuildPhotoChunks(*photo, context());
    ASSERT_EQ(photo->chunks().size(), 1u);
    EXPECT_EQ(photo->chunks().front()->note(), nullptr);
    EXPECT_TRUE(context().save());
}

} // namespace
} // namespace pellora
