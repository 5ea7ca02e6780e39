/*
 * Checks that the texts kept for searching notes follow the notes in a store, by changing notes
 * and repeating searches. Each search takes a table from the NoteSearchTexts under test, matches
 * the search against it, and turns the matches back into notes that are still active. The object
 * under test lives through the whole test, so each later expectation rests on the changes made
 * before it.
 */
#include "store/retrieval/NoteSearchTexts.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

class NoteSearchTextsTest : public test::MemoryStoreTest {
protected:
    Note* note(const QString& body, int minutesAgo)
    {
        // The store takes ownership and hands back a plain pointer. The edit time is set
        // afterwards because results are ordered by it; a negative minutesAgo lies ahead of now,
        // so -1 adds 60 seconds.
        Note* made = context().insert(std::make_unique<Note>(body));
        made->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        return made;
    }
    // The notes a search finds in what `texts` hands a worker now, as the bus answers them.
    std::vector<Note*> found(NoteSearchTexts& texts, const QString& search)
    {
        return NoteSearchTexts::activeNotes(NoteSearchTexts::matching(search, texts.take()));
    }
};

TEST_F(NoteSearchTextsTest, FindsTheActiveNotesNewestEditedFirst)
{
    Note* older = note(QStringLiteral("Plumber, first visit"), 30);
    Note* newer = note(QStringLiteral("Plumber invoice"), 5);
    note(QStringLiteral("Holiday plans"), 1);
    // At two minutes old this would be the first plumber match, ahead of newer at five, so its
    // absence shows that deleted notes are dropped. Older was inserted first, so insertion order
    // would fail too.
    Note* binned = note(QStringLiteral("Plumber's old quote"), 2);
    binned->setIsSoftDeleted(true);
    NoteSearchTexts texts(context());

    EXPECT_EQ(found(texts, QStringLiteral("plumber")), (std::vector<Note*>{newer, older}));
    EXPECT_TRUE(found(texts, QStringLiteral("gardener")).empty());
}

// What a search reads is taken from notes as they are at each search, though only the notes
// changed since the last one are read again.
TEST_F(NoteSearchTextsTest, SearchesFollowEveryKindOfChange)
{
    Note* invoice = note(QStringLiteral("Plumber invoice"), 10);
    Note* plans = note(QStringLiteral("Holiday plans"), 20);
    NoteSearchTexts texts(context());
    ASSERT_EQ(found(texts, QStringLiteral("plumber")), std::vector<Note*>{invoice});
    // The save sets the state that the rollback at the end returns to: both notes with their first
    // texts and times.
    ASSERT_TRUE(context().save());

    plans->setBodyText(QStringLiteral("Holiday plans: call the plumber first"));
    // Plans was twenty minutes old and invoice ten; moving its edit time to now puts plans ahead.
    plans->setUpdatedAt(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(found(texts, QStringLiteral("plumber")), (std::vector<Note*>{plans, invoice})) << "an edit";

    // The body still says plumber, which is why later plumber searches keep finding invoice.
    invoice->setTitle(QStringLiteral("Electrician"));
    EXPECT_EQ(found(texts, QStringLiteral("electrician")), std::vector<Note*>{invoice}) << "a title";
    invoice->setTags({QStringLiteral("house")});
    EXPECT_EQ(found(texts, QStringLiteral("house")), std::vector<Note*>{invoice}) << "tags";

    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, plans));
    photo->setOcrText(QStringLiteral("Receipt from the locksmith"));
    EXPECT_EQ(found(texts, QStringLiteral("locksmith")), std::vector<Note*>{plans}) << "a photo's text";
    context().deleteRecord(photo);
    EXPECT_TRUE(found(texts, QStringLiteral("locksmith")).empty()) << "a photo deleted";

    plans->setIsSoftDeleted(true);
    EXPECT_EQ(found(texts, QStringLiteral("plumber")), std::vector<Note*>{invoice}) << "moved to Deleted Notes";
    plans->setIsSoftDeleted(false);
    EXPECT_EQ(found(texts, QStringLiteral("plumber")), (std::vector<Note*>{plans, invoice})) << "put back";

    Note* added = note(QStringLiteral("Plumber's number"), -1); // the newest
    EXPECT_EQ(found(texts, QStringLiteral("plumber")), (std::vector<Note*>{added, plans, invoice})) << "a new note";
    context().deleteRecord(added);
    EXPECT_EQ(found(texts, QStringLiteral("plumber")), (std::vector<Note*>{plans, invoice})) << "a note deleted";

    // Plans loses the edited body that mentioned the plumber, so only invoice matches again, while
    // the next search still finds plans by its first text.
    context().rollback();
    EXPECT_EQ(found(texts, QStringLiteral("plumber")), std::vector<Note*>{invoice}) << "changes discarded";
    EXPECT_EQ(found(texts, QStringLiteral("holiday")), std::vector<Note*>{plans});
}

// A worker searches the texts it was handed while the notes change: it sees them as they were,
// and the notes gone meanwhile are left out of the answer.
TEST_F(NoteSearchTextsTest, TextsHandedToAWorkerStayAsTheyWereAndNotesGoneMeanwhileAreLeftOut)
{
    Note* kept = note(QStringLiteral("Plumber, second visit"), 10);
    Note* gone = note(QStringLiteral("Plumber invoice"), 5);
    NoteSearchTexts texts(context());
    const NoteSearchTexts::Table handed = texts.take();

    kept->setBodyText(QStringLiteral("Electrician, second visit"));
    context().deleteRecord(gone);
    EXPECT_EQ(texts.take().size(), 1);

    const std::vector<NoteSearchTexts::Entry> matches = NoteSearchTexts::matching(QStringLiteral("plumber"), handed);
    // Both entries match on their old texts, the deleted note's included. Turning them into notes
    // drops gone but does not match again, so kept stays although its body no longer mentions a
    // plumber.
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(NoteSearchTexts::activeNotes(matches), std::vector<Note*>{kept});
}

} // namespace
} // namespace pellora
