// A passage's text is left unread when the store opens and read when first used, or ahead on a
// worker. What every road must see is the whole text, and no save may write one it never read.
#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "store/retrieval/RankedRetrieval.h"
#include "store/retrieval/RetrievalIndex.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace pellora {
namespace {

const QString kFirstText = QStringLiteral("The harbour ferry leaves at seven from the northern quay.");
// "umbrella" and "drizzle" appear in neither note's title nor body, so a search for them can only
// succeed through this passage's text.
const QString kSecondText = QStringLiteral("Bring the blue umbrella, the forecast promises drizzle.");

// Asks the entity's deferred value whether it is loaded, without causing the read that calling
// text() would. It relies on the text being the first deferred value of a chunk.
bool isRead(const Chunk& chunk)
{
    return chunk.entity().deferred.front().loaded(chunk);
}

class PassageTextOnDemandTest : public test::FileStoreTest {
protected:
    // The order matters: build, save, then reopen. Until the reopening, the chunks still hold the
    // texts they were constructed with, so nothing would be unread. Tests must look their records
    // up again afterwards, and not keep pointers from this setup.
    void SetUp() override
    {
        FileStoreTest::SetUp();
        auto& ctx = context();
        Note* ferry = ctx.insert(std::make_unique<Note>(QStringLiteral("ferry"), QStringLiteral("Ferry")));
        Note* weather = ctx.insert(std::make_unique<Note>(QStringLiteral("weather"), QStringLiteral("Weather")));
        ctx.insert(std::make_unique<Chunk>(0, kFirstText, 0, kFirstText.size(), ferry));
        ctx.insert(std::make_unique<Chunk>(0, kSecondText, 0, kSecondText.size(), weather));
        ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("image"), QByteArray("thumb"), 0, weather));
        ASSERT_TRUE(ctx.save());
        reopen();
    }

    // Gives the first chunk of the named note, or null if no such note has one. Finding it does
    // not read its text, so tests can check the unread state afterwards.
    Chunk* chunkOf(const QString& noteTitle)
    {
        for (Note* note : context().fetch<Note>())
            if (note->title() == noteTitle && !note->chunks().empty())
                return note->chunks().front();
        return nullptr;
    }

    Note* note(const QString& title)
    {
        for (Note* candidate : context().fetch<Note>())
            if (candidate->title() == title)
                return candidate;
        return nullptr;
    }

    // The text as the file holds it, through a connection of its own.
    QString storedText(const QString& id)
    {
        auto db = test::openRawConnection(path);
        // The markers tell a missing row, a NULL column and an empty text apart, so a failed check
        // shows which of them the file holds.
        QString text = QStringLiteral("<no row>");
        const std::vector<SqlValue> parameters { id };
        EXPECT_TRUE(db->query(QStringLiteral("SELECT text FROM Chunk WHERE id = ?"), parameters, [&text](const SqliteRow& row) {
            text = row.isNull(0) ? QStringLiteral("<null>") : row.text(0);
            return false;
        }));
        return text;
    }

    // Writes past the context, which is not told. An id with no row is not an error: the statement
    // succeeds and changes nothing, as happens for a passage not yet saved.
    void changeStoredText(const QString& id, const QString& text)
    {
        auto db = test::openRawConnection(path);
        const std::vector<SqlValue> parameters { text, id };
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE Chunk SET text = ? WHERE id = ?"), parameters));
    }

    void readAhead()
    {
        // Set by the callback, which may come from the event loop or before the call returns, so
        // the flag is polled and not assumed to change later.
        bool done = false;
        context().readDeferredValues([&done] { done = true; });
        ASSERT_TRUE(test::processEventsUntil([&done] { return done; })) << "the texts were never read ahead";
    }

};

TEST_F(PassageTextOnDemandTest, OpeningLeavesTheTextsUnreadAndEachIsReadWholeOnFirstUse)
{
    Chunk* ferry = chunkOf(QStringLiteral("Ferry"));
    ASSERT_NE(ferry, nullptr);
    EXPECT_FALSE(isRead(*ferry));
    // Changed behind the context's back: what it shows was read on use, not at opening.
    changeStoredText(ferry->id(), kFirstText + QStringLiteral(" Tickets on board."));

    // The longer text can only come from the file, since the context was opened before the
    // sentence was added.
    EXPECT_EQ(ferry->text(), kFirstText + QStringLiteral(" Tickets on board."));
    EXPECT_TRUE(isRead(*ferry));
    // Reading is done passage by passage: using one leaves the other unread.
    EXPECT_FALSE(isRead(*chunkOf(QStringLiteral("Weather"))));
}

// Changes to a passage whose text was never read, then a save (and a reopening): the file keeps
// the text it held, and the context still reads it whole.
struct UnreadChange {
    const char* name;
    // Receives the passage with its text still unread, and the Weather note, which has a chunk and
    // a photo of its own to work with.
    std::function<void(ModelContext&, Chunk&, Note& otherNote)> change;
};

void PrintTo(const UnreadChange& change, std::ostream* os)
{
    *os << change.name;
}

// The fixture is not parameterised itself, so the parameter comes in through a second base class.
class UnreadTextSaveTest : public PassageTextOnDemandTest, public testing::WithParamInterface<UnreadChange> { };

TEST_P(UnreadTextSaveTest, NeverWritesTheUnreadTextAsEmpty)
{
    Chunk* ferry = chunkOf(QStringLiteral("Ferry"));
    ASSERT_NE(ferry, nullptr);
    // Copied before the reopening, after which the old chunk pointer can no longer be used to ask
    // for it.
    const QString id = ferry->id();
    // A text only the file knows: a save that wrote what memory holds would lose it.
    changeStoredText(id, QStringLiteral("Only the file holds this sentence."));

    // A fatal check inside the change leaves only that lambda; the save and the checks below still
    // run.
    GetParam().change(context(), *ferry, *note(QStringLiteral("Weather")));
    ASSERT_TRUE(context().save());

    EXPECT_EQ(storedText(id), QStringLiteral("Only the file holds this sentence."));
    // Looks at the open context, while the check before it looked at the file: a save could keep
    // the row intact and still leave an empty text in memory.
    EXPECT_EQ(ferry->text(), QStringLiteral("Only the file holds this sentence."));
    reopen();
    // Without this flag the test would pass if the passage had vanished from the store, as the
    // loop would then compare nothing.
    bool found = false;
    for (const Chunk* chunk : context().fetch<Chunk>()) {
        if (chunk->id() == id) {
            found = true;
            EXPECT_EQ(chunk->text(), QStringLiteral("Only the file holds this sentence."));
        }
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UnreadTextSaveTest,
    testing::Values(
        UnreadChange { "MovedToAnotherNote", [](ModelContext&, Chunk& chunk, Note& other) { ASSERT_TRUE(chunk.setNote(&other)); } },
        UnreadChange { "GivenAPhoto",
                       [](ModelContext&, Chunk& chunk, Note& other) {
                           ASSERT_TRUE(chunk.setPhotoAttachment(other.photos().front()));
                       } },
        UnreadChange { "MovedThenRolledBackThenMovedAgain",
                       [](ModelContext& ctx, Chunk& chunk, Note& other) {
                           // Remembered to show that the rollback really restored the owner before
                           // the second move starts.
                           Note* home = chunk.note();
                           ASSERT_TRUE(chunk.setNote(&other));
                           ctx.rollback();
                           EXPECT_EQ(chunk.note(), home);
                           ASSERT_TRUE(chunk.setNote(&other));
                       } },
        UnreadChange { "ReadThenLetGoThenMoved",
                       [](ModelContext&, Chunk& chunk, Note& other) {
                           (void)chunk.text();
                           // Puts the passage back into the unread state after a read, so the save
                           // meets a text that was known once but is no longer in memory.
                           chunk.releaseText();
                           ASSERT_TRUE(chunk.setNote(&other));
                       } },
        UnreadChange { "ItsNoteEditedAndAnotherChunkDeleted",
                       [](ModelContext& ctx, Chunk& chunk, Note& other) {
                           // Touches only the records around the passage, which must not draw its
                           // unread text into the save.
                           chunk.note()->setBodyText(QStringLiteral("ferry, edited"));
                           ctx.deleteRecord(other.chunks().front());
                       } }),
    [](const testing::TestParamInfo<UnreadChange>& param) { return std::string(param.param.name); });

TEST_F(PassageTextOnDemandTest, ARolledBackChangeLeavesTheTextToBeReadFromTheFile)
{
    Chunk* ferry = chunkOf(QStringLiteral("Ferry"));
    ASSERT_NE(ferry, nullptr);
    ASSERT_TRUE(ferry->setNote(note(QStringLiteral("Weather"))));
    EXPECT_FALSE(isRead(*ferry)) << "a change of owner has no need of the text";
    // The rollback must restore the owner without marking the text as read; otherwise an empty or
    // old value would answer below.
    context().rollback();

    // Done after the rollback, so the new sentence can only be seen if the text is read from the
    // file at this point.
    changeStoredText(ferry->id(), QStringLiteral("Changed in the file since."));
    EXPECT_EQ(ferry->text(), QStringLiteral("Changed in the file since."));
}

TEST_F(PassageTextOnDemandTest, ReadingAheadFillsTheUnreadTextsAndKeepsWhatIsNewer)
{
    Chunk* ferry = chunkOf(QStringLiteral("Ferry"));
    Chunk* weather = chunkOf(QStringLiteral("Weather"));
    ASSERT_NE(ferry, nullptr);
    ASSERT_NE(weather, nullptr);
    // Has no row in the file yet, so reading ahead must leave its text alone. The offsets 0 and 14
    // span the whole sentence.
    Chunk* added = context().insert(std::make_unique<Chunk>(1, QStringLiteral("A new passage."), 0, 14, ferry->note()));
    // Deleted but not saved: the row is still in the file, and the text is still expected to be
    // readable.
    context().deleteRecord(weather);

    readAhead();

    EXPECT_TRUE(isRead(*ferry));
    EXPECT_EQ(ferry->text(), kFirstText);
    EXPECT_EQ(weather->text(), kSecondText) << "a deletion not yet saved still reads its text";
    EXPECT_EQ(added->text(), QStringLiteral("A new passage."));
    ASSERT_TRUE(context().save());
    // Reading ahead followed by a save must leave the stored text as it was, and write the new one
    // in full.
    EXPECT_EQ(storedText(ferry->id()), kFirstText);
    EXPECT_EQ(storedText(added->id()), QStringLiteral("A new passage."));
}

// Letting a read text go: only a stored passage with no change pending forgets it, and then
// reads the file's again on use; any other keeps what memory holds, as the file may not have it.
struct ReleaseCase {
    const char* name;
    // Brings a passage into the state under test and returns the one to release, which need not be
    // the ferry chunk it was given.
    std::function<Chunk*(ModelContext&, Chunk& ferry, Note& weather)> prepare;
    // True if the release should drop the text, so that the next use reads the file again.
    bool forgets;
};

void PrintTo(const ReleaseCase& release, std::ostream* os)
{
    *os << release.name;
}

class ReleaseTextTest : public PassageTextOnDemandTest, public testing::WithParamInterface<ReleaseCase> { };

TEST_P(ReleaseTextTest, ForgetsOnlyWhatTheFileHolds)
{
    Chunk* ferry = chunkOf(QStringLiteral("Ferry"));
    ASSERT_NE(ferry, nullptr);
    Chunk* chunk = GetParam().prepare(context(), *ferry, *note(QStringLiteral("Weather")));
    // A copy of its own, against which the reference taken next is compared after the release.
    const QString inMemory = chunk->text();
    const QString& taken = chunk->text(); // as a caller that keeps what it was given
    ASSERT_TRUE(isRead(*chunk));
    // Makes file and memory differ, so the final check shows which of them answered. For the
    // passage not yet saved there is no row to change.
    changeStoredText(chunk->id(), QStringLiteral("Changed in the file since."));

    chunk->releaseText();

    EXPECT_EQ(taken, inMemory) << "a text already taken is emptied under its holder";
    EXPECT_EQ(isRead(*chunk), !GetParam().forgets);
    // This use comes after the release: a forgotten text is read anew and shows the change, a kept
    // one still gives what was in memory.
    EXPECT_EQ(chunk->text(), GetParam().forgets ? QStringLiteral("Changed in the file since.") : inMemory);
}

// The two moves differ only in the save. Once saved, nothing is pending and the text may go;
// before that it must stay. The moved and deleted cases read the text first, since neither change
// does so by itself and there would be nothing to keep.
INSTANTIATE_TEST_SUITE_P(
    Passages, ReleaseTextTest,
    testing::Values(
        ReleaseCase { "StoredAndUnchanged", [](ModelContext&, Chunk& ferry, Note&) { return &ferry; }, true },
        ReleaseCase { "SavedAfterAMove",
                      [](ModelContext& ctx, Chunk& ferry, Note& weather) {
                          EXPECT_TRUE(ferry.setNote(&weather));
                          EXPECT_TRUE(ctx.save());
                          return &ferry;
                      },
                      true },
        ReleaseCase { "NotSavedYet",
                      [](ModelContext& ctx, Chunk& ferry, Note&) {
                          return ctx.insert(std::make_unique<Chunk>(1, QStringLiteral("A new passage."), 0, 14, ferry.note()));
                      },
                      false },
        ReleaseCase { "MovedNotSaved",
                      [](ModelContext&, Chunk& ferry, Note& weather) {
                          (void)ferry.text();
                          EXPECT_TRUE(ferry.setNote(&weather));
                          return &ferry;
                      },
                      false },
        ReleaseCase { "DeletedNotSaved",
                      [](ModelContext& ctx, Chunk& ferry, Note&) {
                          (void)ferry.text();
                          ctx.deleteRecord(&ferry);
                          return &ferry;
                      },
                      false }),
    [](const testing::TestParamInfo<ReleaseCase>& param) { return std::string(param.param.name); });

TEST_F(PassageTextOnDemandTest, ReadingAheadAgainOrWithNothingUnreadAnswersAtOnce)
{
    readAhead();
    bool again = false;
    // No events are processed between this call and the check, so the flag can only be set if the
    // callback runs before the call returns.
    context().readDeferredValues([&again] { again = true; });
    EXPECT_TRUE(again);
}

// The chat's retrieval finds a passage by a word only its text holds, with the index warmed up
// first or asked at once (each text then read on use).
class RetrievalOverUnreadTextsTest : public PassageTextOnDemandTest, public testing::WithParamInterface<bool> { };

TEST_P(RetrievalOverUnreadTextsTest, FindsThePassageByItsText)
{
    const bool warmFirst = GetParam();
    RetrievalIndex index(context());
    // When warmed up, the index has read the texts already and let them go again; otherwise the
    // search itself is the first to need them.
    if (warmFirst) {
        bool warm = false;
        index.warmUp([&warm] { warm = true; });
        ASSERT_TRUE(test::processEventsUntil([&warm] { return warm; })) << "the warm-up never ended";
        for (const Chunk* chunk : context().fetch<Chunk>())
            EXPECT_FALSE(isRead(*chunk)) << "a text is kept once its retrieval form is made";
    }
    const std::vector<Note*> notes = context().fetch<Note>();

    // The result must carry the passage's whole text, although after a warm-up the chunk no longer
    // holds it in memory.
    const QList<SearchResult> ranked = rankedRetrieval(QStringLiteral("umbrella drizzle"), notes, 5, index);
    ASSERT_FALSE(ranked.isEmpty());
    EXPECT_EQ(ranked.front().text, kSecondText);

    // The same search without an index passed in, with words from the other passage, so the result
    // cannot be left over from the first query.
    const QList<SearchResult> direct = rankedRetrieval(QStringLiteral("harbour ferry quay"), notes, 5);
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_EQ(direct.front().text, kFirstText);
}

// Bool() runs the test once with false and once with true; the names keep the two runs apart in
// the report.
INSTANTIATE_TEST_SUITE_P(Warmth, RetrievalOverUnreadTextsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "WarmedUp" : "AskedAtOnce"; });

} // namespace
} // namespace pellora
