/*
 * Checks that ranking notes on a worker gives what ranking in place gives, and that the result
 * respects changes made to the store meanwhile. The fixture fills a memory store with generated
 * notes, cuts them into chunks and saves them. Tests start rankOnWorker, sometimes change the
 * store while the future is open, and then run the event loop until the result arrives. Notes must
 * be cut again after an edit to their text, since ranking reads the chunks.
 */
#include "chat/StoreNoteRetrieval.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/ChunkingService.h"
#include "support/EventLoop.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Few words, some nearly alike (budget and budgets, calendar and calender), so many notes match a
// question and their scores lie close together.
const QStringList kWords = {"budget", "budgets", "meeting", "review", "vendor", "quarterly", "plan", "planning",
                            "deadline", "calendar", "calender", "the", "for", "notes", "walk", "boathouse"};

// Words are drawn with repetition, so a note can hold the same word many times.
QString randomText(QRandomGenerator& random, int words)
{
    QStringList picked;
    for (int i = 0; i < words; ++i)
        picked.append(kWords[random.bounded(kWords.size())]);
    return picked.join(u' ');
}

class StoreNoteRetrievalTest : public test::MemoryStoreTest {
protected:
    void SetUp() override
    {
        // The base class makes the store. A fatal failure there must end this set-up too, since
        // context() is used right after.
        ASSERT_NO_FATAL_FAILURE(MemoryStoreTest::SetUp());
        // A fixed seed gives the same sequence of draws on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < 60; ++i) {
            // The body has 40 to 339 words, the title 1 to 3.
            Note* note = context().insert(std::make_unique<Note>(randomText(random, 40 + random.bounded(300)),
                                                                 randomText(random, 1 + random.bounded(3))));
            note->setTags({randomText(random, 1)});
            ChunkingService::rechunk(*note, context());
        }
        // Saved, so that a rollback in a test undoes only what the test changed.
        ASSERT_TRUE(context().save());
        retrieval = std::make_unique<StoreNoteRetrieval>(context());
    }

    std::vector<Note*> notes() { return context().fetch<Note>(); }

    // Held by pointer so a test can destroy it while a ranking is still under way.
    std::unique_ptr<StoreNoteRetrieval> retrieval;
};

// Covers several terms with punctuation, a misspelling that is in the word list, common words, and
// a blank question, for which both ways must still agree.
const QStringList kQuestions = {"Quarterly budget review meeting with vendor?", "calender", "the boathouse walk",
                                "planning deadline", "   "};

TEST_F(StoreNoteRetrievalTest, RankingOnAWorkerGivesTheSameHitsScoresAndPassages)
{
    for (const QString& question : kQuestions) {
        SCOPED_TRACE(question.toStdString());
        const QList<SearchResult> here = retrieval->rankedRetrieval(question, notes(), 5);
        QFuture<QList<SearchResult>> ranking = retrieval->rankOnWorker(question, notes(), 5);
        // Nothing has run the event loop yet, so a finished future would mean the ranking was done
        // inside the call.
        EXPECT_FALSE(ranking.isFinished()) << "handed back before the scoring is done";
        const QList<SearchResult> there = test::awaitWithEvents(ranking, "the ranking");
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(there.size(), here.size());
        for (qsizetype i = 0; i < here.size(); ++i) {
            EXPECT_EQ(there[i].chunkId, here[i].chunkId) << "hit " << i;
            EXPECT_EQ(there[i].noteId, here[i].noteId);
            // Compared without tolerance: the worker must do the same arithmetic in the same
            // order, not merely come close.
            EXPECT_EQ(there[i].score, here[i].score) << "exactly the same score";
            EXPECT_EQ(there[i].text, here[i].text);
            EXPECT_FALSE(there[i].text.isEmpty()) << "the passage is read back";
            EXPECT_EQ(there[i].noteTitle, here[i].noteTitle);
            EXPECT_EQ(there[i].tags, here[i].tags);
        }
    }
}

TEST_F(StoreNoteRetrievalTest, ANoteDeletedOrCutAgainWhileRankingTakesItsHitsAlong)
{
    const QString question = "Quarterly budget review meeting with vendor?";
    const QList<SearchResult> before = retrieval->rankedRetrieval(question, notes(), 8);
    // Enough hits to lose two notes and normally still have others whose order can be compared.
    ASSERT_GE(before.size(), 4);
    const QString deletedNote = before[0].noteId;
    QString rechunkedNote;
    // Finds the best hit of another note, so deletion and cutting again are tried on different
    // notes.
    for (const SearchResult& hit : before) {
        if (hit.noteId != deletedNote) {
            rechunkedNote = hit.noteId;
            break;
        }
    }
    ASSERT_FALSE(rechunkedNote.isEmpty());

    // The ranking is started first and the store is changed before the event loop runs, so the
    // result has to be matched against notes that are no longer as they were asked about.
    QFuture<QList<SearchResult>> ranking = retrieval->rankOnWorker(question, notes(), 8);
    for (Note* note : notes()) {
        if (note->id() == deletedNote)
            context().deleteRecord(note);
        else if (note->id() == rechunkedNote)
            ChunkingService::rechunk(*note, context());
    }
    const QList<SearchResult> after = test::awaitWithEvents(ranking, "the ranking");

    // The earlier hits without those of the two notes. The sizes must be equal, so the gaps are
    // not filled with lower-ranked hits. The note cut again loses its hits even though its text is
    // unchanged, because the ranked chunks were replaced.
    QList<SearchResult> expected;
    for (const SearchResult& hit : before) {
        if (hit.noteId != deletedNote && hit.noteId != rechunkedNote)
            expected.append(hit);
    }
    ASSERT_EQ(after.size(), expected.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].chunkId, expected[i].chunkId) << "the others keep their order";
        EXPECT_EQ(after[i].score, expected[i].score);
        EXPECT_EQ(after[i].text, expected[i].text);
    }
}

// Questions after the first share the index's entries instead of taking them again: each still
// ranks the notes as they are when it is asked, never a passage or title as it was before.
TEST_F(StoreNoteRetrievalTest, EachQuestionRanksTheNotesAsTheyAreWhenItIsAsked)
{
    // Asks, waits for the worker and keeps only the passages. The notes are passed in, so a test
    // can also ask with a list that is out of date.
    const auto ask = [&](const QString& question, const std::vector<Note*>& asked) {
        QStringList passages;
        for (const SearchResult& hit : test::awaitWithEvents(retrieval->rankOnWorker(question, asked, 5), "the ranking"))
            passages.append(hit.text);
        return passages;
    };
    ASSERT_FALSE(ask("budget", notes()).isEmpty()); // the index's entries are made

    // Uses words that are not in kWords, so only this note can match and the expected list has
    // exactly one passage.
    Note* note = context().insert(std::make_unique<Note>(QStringLiteral("Pelican crossing near the lighthouse")));
    ChunkingService::rechunk(*note, context());
    EXPECT_EQ(ask("pelican lighthouse", notes()), QStringList{"Pelican crossing near the lighthouse"}) << "a new note";

    // Both directions are checked after the edit: the old words must find nothing and the new ones
    // must find the new passage.
    note->setBodyText(QStringLiteral("Heron nest by the marina"));
    ChunkingService::rechunk(*note, context());
    EXPECT_TRUE(ask("pelican lighthouse", notes()).isEmpty()) << "the passage it had";
    EXPECT_EQ(ask("heron marina", notes()), QStringList{"Heron nest by the marina"}) << "the passage it has";

    // Only the title changes and the note is not cut again, so the title has to be read afresh for
    // each question.
    note->setTitle(QStringLiteral("Albatross"));
    const QList<SearchResult> titled = test::awaitWithEvents(retrieval->rankOnWorker("albatross", notes(), 5), "the ranking");
    ASSERT_EQ(titled.size(), 1);
    EXPECT_EQ(titled.front().noteTitle, "Albatross") << "a new title";

    const std::vector<Note*> before = notes(); // as a caller may still hold them
    // The list taken before still names the deleted note, and no hit may come of it.
    context().deleteRecord(note);
    EXPECT_TRUE(ask("heron marina", before).isEmpty()) << "a note deleted";

    // Makes the present state the one that rollback returns to; the edit below stays unsaved.
    ASSERT_TRUE(context().save());
    Note* restored = context().fetch<Note>().front();
    const QString stored = restored->bodyText();
    restored->setBodyText(QStringLiteral("Cormorant colony"));
    ChunkingService::rechunk(*restored, context());
    // Shows that the unsaved text was really ranked; otherwise the empty result after the rollback
    // would prove nothing.
    ASSERT_EQ(ask("cormorant colony", notes()), QStringList{"Cormorant colony"});
    context().rollback();
    EXPECT_TRUE(ask("cormorant colony", notes()).isEmpty()) << "changes discarded";
    EXPECT_EQ(restored->bodyText(), stored);
}

TEST_F(StoreNoteRetrievalTest, ARetrievalGoneFirstCancelsTheRanking)
{
    QFuture<QList<SearchResult>> ranking = retrieval->rankOnWorker("budget review", notes(), 5);
    // Destroyed while the worker may still be scoring. The future has to end as cancelled, or a
    // caller waiting on it would wait for ever.
    retrieval.reset();
    ASSERT_TRUE(test::processEventsUntil([&] { return ranking.isFinished(); }));
    EXPECT_TRUE(ranking.isCanceled());
}

} // namespace
} // namespace pellora
