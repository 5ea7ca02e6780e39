/*
 * Runs one photo through the Tesseract recogniser and on to search, with no fakes in between. The
 * photo is attached to a saved note, the event loop is pumped until the run has ended, and the
 * recognised words are then looked up in three ways: note filter, row snippet and ranked
 * retrieval.
 */
#include "photos/PhotoOCRRunner.h"
#include "photos/PhotoTestSupport.h"
#include "photos/TesseractTextRecognizer.h"
#include "store/Chunk.h"
#include "store/StoreTestSupport.h"
#include "store/notelist/NoteRowText.h"
#include "store/retrieval/NoteTextFilter.h"
#include "store/retrieval/RankedRetrieval.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The whole road of a photo with the real recogniser: attached to a note, read, cut into
// passages and saved, then found by the note search, the row snippet and the chat's retrieval.
TEST(PhotoTextSearchTest, TextReadFromAnAttachedPhotoMakesItsNoteFindable)
{
    auto container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    OCRService service(makeTesseractTextRecognizer());
    PhotoOCRRunner runner(context, service);
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("Paperwork to sort"), QStringLiteral("Office")));
    // A second note without the searched words, so that a filter letting everything through would
    // fail.
    Note* other = context.insert(std::make_unique<Note>(QStringLiteral("Groceries: milk, bread")));
    ASSERT_TRUE(context.save());

    const auto photos = runner.attachPhotos(
        *note, { preparePhoto(test::renderTextImage({ QStringLiteral("Invoice 2024"), QStringLiteral("Total due 42.50") })) });
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0]->ocrStatus(), QStringLiteral("processing"));
    // The searches below depend on the text and passages that the run writes, so they have to wait
    // for it.
    ASSERT_TRUE(test::processEventsUntil([&] { return runner.runningCount() == 0; }));
    ASSERT_EQ(photos[0]->ocrStatus(), QStringLiteral("completed"));
    EXPECT_FALSE(context.hasChanges()) << "the run saved";

    EXPECT_EQ(NoteTextFilter::filterNotes(QStringLiteral("invoice"), { note, other }), std::vector<Note*> { note });
    const auto snippet = NoteRowText::searchSnippet(*note, QStringLiteral("invoice"), 40);
    ASSERT_TRUE(snippet.has_value());
    // The note's own text has no "invoice", so the match can only come from the photo, and the
    // prefix says so.
    EXPECT_TRUE(snippet->startsWith(QStringLiteral("In photo: "))) << snippet->toStdString();

    const QList<SearchResult> hits = rankedRetrieval(QStringLiteral("invoice total"), { note, other }, 5);
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.front().noteId, note->id());
    EXPECT_TRUE(hits.front().text.contains(QStringLiteral("Invoice 2024"))) << hits.front().text.toStdString();
    // The hit must point at the passage made from this photo, not merely at the right note.
    EXPECT_EQ(photos[0]->chunks().front()->id(), hits.front().chunkId);
}

} // namespace
} // namespace pellora
