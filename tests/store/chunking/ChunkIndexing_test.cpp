/*
 * Checks how a note's body becomes Chunk records, and what must survive when those records are
 * replaced. Tests insert notes into a context, run a cut, a rebuild or a plan with its
 * application, and compare the chunks as plain Passage values, so that record identity is tested
 * apart from content. Photo chunks share the note's list with text chunks and are told apart by
 * their photo link alone. Most tests use the fixture's memory store. The two file tests read the
 * Chunk table with SQL as well, because there the live objects and the stored rows must be
 * compared.
 */
#include "store/chunking/ChunkingService.h"

#include "store/chunking/ChunkIndexPlan.h"

#include "store/Chunk.h"
#include "store/ChunkAnnotation.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/SqliteConnection.h"
#include "store/StoreError.h"
#include "store/StoreTestSupport.h"
#include "store/notelist/TextPrinting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Holds what a cut decides and leaves out id, note and photo, so two different records with the
// same text and range compare equal. The range is half-open: "New text." at [0, 9) has 9
// characters.
struct Passage {
    QString text;
    qint64 chunkIndex;
    qint64 startChar;
    qint64 endChar;
    friend bool operator==(const Passage&, const Passage&) = default;
};

// GoogleTest finds this by argument-dependent look-up, so it has to stay in the same namespace as
// Passage; otherwise a failed comparison would not print readable passages.
void PrintTo(const Passage& p, std::ostream* os)
{
    *os << '#' << p.chunkIndex << " \"" << p.text.toStdString() << "\" [" << p.startChar << ", " << p.endChar << ')';
}

// Keeps the order it is given, so comparing two results also checks the order of the chunks, not
// just their content.
std::vector<Passage> passagesOf(const std::vector<Chunk*>& chunks)
{
    std::vector<Passage> result;
    for (const Chunk* c : chunks)
        result.push_back({c->text(), c->chunkIndex(), c->startChar(), c->endChar()});
    return result;
}

// The photo link decides, not the note link, because a photo chunk can have both. The result is a
// snapshot of pointers: a later rechunk changes the note's list but not a vector taken before it.
std::vector<Chunk*> textChunks(const Note& note)
{
    std::vector<Chunk*> result;
    for (Chunk* c : note.chunks()) {
        if (c->photoAttachment() == nullptr)
            result.push_back(c);
    }
    return result;
}

class ChunkingIndex : public test::MemoryStoreTest {
protected:
    // Ownership goes to the context and the raw pointer is only borrowed. Nothing is saved here; a
    // test that needs stored rows calls save itself.
    Note* addNote(const QString& body) { return context().insert(std::make_unique<Note>(body)); }
    // Links the chunk to both note and photo, so it appears in the note's list next to the text
    // chunks. The end is text.size(), which counts UTF-16 units; that equals the character count
    // for the plain ASCII texts used here.
    Chunk* addPhotoChunk(Note* note, PhotoAttachment* photo, const QString& text)
    {
        return context().insert(std::make_unique<Chunk>(0, text, 0, text.size(), note, photo));
    }
};

TEST_F(ChunkingIndex, MakeChunksCutsTheBodyOnly)
{
    // "Hello. World" has 6 + 1 + 5 = 12 characters, which is the end expected below. Had the title
    // or the tag been cut too, the text, the end or the number of chunks would differ.
    Note* note = addNote(QStringLiteral("Hello. World"));
    note->setTitle(QStringLiteral("Title that is not chunked"));
    note->setTags({QStringLiteral("tag")});
    const auto chunks = ChunkingService::makeChunks(*note);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]->text(), QStringLiteral("Hello. World"));
    EXPECT_EQ(chunks[0]->chunkIndex(), 0);
    EXPECT_EQ(chunks[0]->startChar(), 0);
    EXPECT_EQ(chunks[0]->endChar(), 12);
    EXPECT_EQ(chunks[0]->note(), note);
    EXPECT_EQ(chunks[0]->photoAttachment(), nullptr);
    EXPECT_EQ(chunks[0]->modelContext(), nullptr);
    EXPECT_TRUE(note->chunks().empty()); // not linked until inserted

    // An empty body gives no chunk at all, rather than one chunk with empty text.
    EXPECT_TRUE(ChunkingService::makeChunks(*addNote(QString())).empty());
}

TEST_F(ChunkingIndex, RechunkPassagesFollowTheBody)
{
    // 999 letters and a full stop make exactly 1000 characters. The two sentences of 600 come to
    // 1200 and cannot share a passage of 1000. The space between them belongs to the first range,
    // which therefore ends at 601, and the second runs from 601 to 601 + 600 = 1201.
    const QString sentence1000 = QStringLiteral("a").repeated(999) + QStringLiteral(".");
    const QString sentence600a = QStringLiteral("b").repeated(599) + QStringLiteral(".");
    const QString sentence600b = QStringLiteral("c").repeated(599) + QStringLiteral(".");
    const struct {
        const char* name;
        QString body;
        std::vector<Passage> expected;
    } cases[] = {
        {"empty body", QString(), {}},
        {"white space is kept as it is", QStringLiteral(" \n "), {{QStringLiteral(" \n "), 0, 0, 3}}},
        {"one sentence of exactly the limit", sentence1000, {{sentence1000, 0, 0, 1000}}},
        // A 600-character sentence does not fit in an overlap of 200: nothing is carried.
        {"two long sentences", sentence600a + QStringLiteral(" ") + sentence600b,
         {{sentence600a, 0, 0, 601}, {sentence600b, 1, 601, 1201}}},
    };
    // Every case gets a note of its own in the same context, so chunks of an earlier case cannot
    // appear in the list being compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Note* note = addNote(c.body);
        ChunkingService::rechunk(*note, context());
        // There is no save before this comparison: the new chunks must be in the note's list as
        // soon as rechunk returns.
        EXPECT_EQ(passagesOf(note->chunks()), c.expected);
        for (const Chunk* chunk : note->chunks()) {
            EXPECT_EQ(chunk->note(), note);
            EXPECT_EQ(chunk->modelContext(), &context());
        }
    }
}

TEST_F(ChunkingIndex, RechunkReplacesTextChunksAndKeepsPhotoChunks)
{
    Note* note = addNote(QStringLiteral("First sentence. Second sentence."));
    // The second photo gets two chunks, both with chunk index 0. All three photo chunks must
    // outlive the rechunk, so the index cannot serve as a key within a note.
    auto* photo1 = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, note));
    auto* photo2 = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 1, note));
    const std::vector<Chunk*> photoChunks = {addPhotoChunk(note, photo1, QStringLiteral("receipt")),
                                             addPhotoChunk(note, photo2, QStringLiteral("menu")),
                                             addPhotoChunk(note, photo2, QStringLiteral("menu, page two"))};
    // Ids are copied beforehand to prove that the same records stay, and that they are not deleted
    // and made again with the same text.
    std::vector<QString> photoChunkIds;
    for (const Chunk* c : photoChunks)
        photoChunkIds.push_back(c->id());

    ChunkingService::rechunk(*note, context());
    ASSERT_EQ(textChunks(*note).size(), 1u);
    Chunk* first = textChunks(*note).front();
    auto* annotation = context().insert(std::make_unique<ChunkAnnotation>());
    ASSERT_TRUE(annotation->setChunk(first));
    // Saving first makes the text chunk and its annotation stored records, so the next rechunk has
    // to delete saved data and not merely drop pending inserts.
    ASSERT_TRUE(context().save());

    // The body changes; the old text chunk and its annotation go, the photo chunks stay.
    note->setBodyText(QStringLiteral("New text."));
    // Read after the edit, because only the rechunk is under test: cutting passages must not count
    // as a change to the note.
    const QDateTime updatedAt = note->updatedAt();
    ChunkingService::rechunk(*note, context());
    // These pointers are read after the deletion, so the test relies on deleted records staying
    // allocated at least this long.
    EXPECT_TRUE(first->isDeleted());
    EXPECT_TRUE(annotation->isDeleted());
    EXPECT_EQ(passagesOf(textChunks(*note)), (std::vector<Passage>{{QStringLiteral("New text."), 0, 0, 9}}));
    for (size_t i = 0; i < photoChunks.size(); ++i) {
        EXPECT_FALSE(photoChunks[i]->isDeleted());
        EXPECT_EQ(photoChunks[i]->id(), photoChunkIds[i]);
    }
    // Three photo chunks and the one new text chunk.
    EXPECT_EQ(note->chunks().size(), 4u);
    EXPECT_EQ(note->updatedAt(), updatedAt);
    EXPECT_TRUE(context().hasChanges()); // saving is the caller's
}

TEST_F(ChunkingIndex, RechunkingTwiceGivesNewRecordsAndLeavesNoTrace)
{
    // The body is the same in both runs and fits in one passage. Equal passages with a different
    // id show that rechunk replaces the records even when nothing in the text changed.
    Note* note = addNote(QStringLiteral("One. Two. Three."));
    ChunkingService::rechunk(*note, context());
    const auto firstPassages = passagesOf(note->chunks());
    // Copied as a string, because the second rechunk removes the record it comes from.
    const QString firstId = note->chunks().front()->id();
    ChunkingService::rechunk(*note, context());
    ASSERT_TRUE(context().save());
    EXPECT_EQ(passagesOf(note->chunks()), firstPassages);
    EXPECT_NE(note->chunks().front()->id(), firstId);
    // Counts chunks in the whole store against the note's own list. A chunk from the first run
    // that had merely been unlinked would make the store's count larger.
    EXPECT_EQ(context().fetchCount<Chunk>(), static_cast<qsizetype>(note->chunks().size()));
    EXPECT_EQ(context().fetchCount<Chunk>([&](const Chunk& c) { return c.id() == firstId; }), 0);
}

TEST_F(ChunkingIndex, RebuildDeletesOrphansAndRechunksEveryNote)
{
    Note* active = addNote(QStringLiteral("Active note."));
    Note* trashed = addNote(QStringLiteral("Trashed note."));
    // A note in the trash is still indexed: its passage is expected below just like that of the
    // active note.
    trashed->softDelete();
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, active));
    Chunk* photoChunk = addPhotoChunk(active, photo, QStringLiteral("photo text"));
    // A chunk of a photo whose note link is missing is still not an orphan.
    Chunk* photoOnly = context().insert(std::make_unique<Chunk>(0, QStringLiteral("loose photo"), 0, 11, nullptr, photo));
    // Has neither note nor photo, and that is what makes a chunk an orphan.
    Chunk* orphan = context().insert(std::make_unique<Chunk>(0, QStringLiteral("left over"), 0, 9));
    // A stale text chunk that no longer matches the body.
    Chunk* stale = context().insert(std::make_unique<Chunk>(0, QStringLiteral("old body"), 0, 8, active));
    // With everything saved here, the check for pending changes after the rebuild speaks only of
    // the rebuild's own work.
    ASSERT_TRUE(context().save());

    StoreError error;
    // The result counts the orphan alone. The stale chunk is deleted too, but as part of recutting
    // its note, so it does not add to the number.
    EXPECT_EQ(ChunkingService::rebuildChunkIndex(context(), &error), 1);
    EXPECT_FALSE(context().hasChanges()); // saved
    EXPECT_TRUE(orphan->isDeleted());
    EXPECT_TRUE(stale->isDeleted());
    EXPECT_FALSE(photoChunk->isDeleted());
    EXPECT_FALSE(photoOnly->isDeleted());
    EXPECT_EQ(passagesOf(textChunks(*active)), (std::vector<Passage>{{QStringLiteral("Active note."), 0, 0, 12}}));
    EXPECT_EQ(passagesOf(textChunks(*trashed)), (std::vector<Passage>{{QStringLiteral("Trashed note."), 0, 0, 13}}));

    // A clean store has nothing left over.
    EXPECT_EQ(ChunkingService::rebuildChunkIndex(context(), &error), 0);
}

// Goes through the rebuild in its separate steps: take the input from the context, cut passages
// from that input, then write them with applyChunkIndex. Notes may change between the steps, so
// the plan must not overwrite newer text or bring back a deleted note.
TEST_F(ChunkingIndex, APlanCutElsewhereIsAppliedToTheNotesAsTheyAreNow)
{
    Note* kept = addNote(QStringLiteral("Kept as it was."));
    Note* edited = addNote(QStringLiteral("Before the edit."));
    Note* removed = addNote(QStringLiteral("Deleted meanwhile."));
    ASSERT_TRUE(context().save());
    std::vector<std::pair<qsizetype, qsizetype>> reports;
    const auto plan = planChunkIndex(chunkIndexInput(context()),
                                     [&reports](qsizetype done, qsizetype total) { reports.emplace_back(done, total); });
    ASSERT_TRUE(plan.has_value());
    // The last report has done equal to total, here the three notes that existed when the input
    // was taken.
    EXPECT_EQ(reports.back(), (std::pair<qsizetype, qsizetype>(3, 3)));

    // While the passages were cut: one note edited, one deleted, one made.
    edited->setBodyText(QStringLiteral("After the edit."));
    // The plan still holds passages for this note and knows nothing of the note added next.
    // Applying it has to skip the first and cut the second on the spot.
    context().deleteRecord(removed);
    Note* added = addNote(QStringLiteral("Made meanwhile."));

    StoreError error;
    // No orphan existed, so the count is 0; an empty optional would mean failure.
    EXPECT_EQ(applyChunkIndex(context(), *plan, &error), 0);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(passagesOf(textChunks(*kept)), (std::vector<Passage>{{QStringLiteral("Kept as it was."), 0, 0, 15}}));
    EXPECT_EQ(passagesOf(textChunks(*edited)), (std::vector<Passage>{{QStringLiteral("After the edit."), 0, 0, 15}}));
    EXPECT_EQ(passagesOf(textChunks(*added)), (std::vector<Passage>{{QStringLiteral("Made meanwhile."), 0, 0, 15}}));
    // One chunk each for the kept, the edited and the added note, and none for the deleted one.
    EXPECT_EQ(context().fetchCount<Chunk>(), 3);
}

TEST_F(ChunkingIndex, APlanAskedToStopGivesNothing)
{
    addNote(QStringLiteral("One."));
    // Set before the work starts, so the result is an empty optional and not a partial plan. The
    // progress callback may be left empty.
    const std::atomic<bool> stop { true };
    EXPECT_FALSE(planChunkIndex(chunkIndexInput(context()), {}, &stop).has_value());
}

TEST(ChunkingIndexFile, AFailedRebuildKeepsTheEditsAndTheOldIndexUntilTheNewOneIsWritten)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto opened = test::openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    // An orphan that the rebuild should remove. It also shows below whether a failed rebuild left
    // the file untouched.
    context.insert(std::make_unique<Chunk>(0, QStringLiteral("left over"), 0, 9));
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("Old body.")));
    ChunkingService::rechunk(*note, context);
    ASSERT_TRUE(context.save());
    // The user's typing, not yet saved.
    note->setBodyText(QStringLiteral("New body."));

    // Another program holds the write lock.
    SqliteConnection::Error openError;
    auto other = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &openError);
    ASSERT_TRUE(other) << openError.message.toStdString();
    // IMMEDIATE makes SQLite take the write lock now; a plain BEGIN would wait until the first
    // write and block nobody yet.
    ASSERT_TRUE(other->execute(QStringLiteral("BEGIN IMMEDIATE")));
    // With no waiting time the blocked write fails at once as busy, instead of holding up the
    // test.
    StoreTestAccess::connection(context).setBusyTimeout(0);

    // Reads through the second connection, so it sees the rows in the file and not the context's
    // unsaved objects. Sorting by pk makes the order predictable.
    const auto storedChunks = [&other] {
        QStringList texts;
        EXPECT_TRUE(other->query(QStringLiteral("SELECT text FROM Chunk ORDER BY pk"), {}, [&texts](const SqliteRow& row) {
            texts << row.text(0);
            return true;
        }));
        return texts;
    };
    StoreError error;
    // An empty optional means failure, which a count of 0, "no orphans", could not express.
    EXPECT_EQ(ChunkingService::rebuildChunkIndex(context, &error), std::nullopt);
    EXPECT_EQ(error.failure, StoreFailure::busy);
    EXPECT_EQ(note->bodyText(), QStringLiteral("New body."));
    // Memory and file now differ on purpose: the context keeps the new body and its new passages
    // as pending changes, while the file still has the whole old index.
    EXPECT_EQ(passagesOf(textChunks(*note)), (std::vector<Passage>{{QStringLiteral("New body."), 0, 0, 9}}));
    EXPECT_EQ(storedChunks(), (QStringList { QStringLiteral("left over"), QStringLiteral("Old body.") }));
    ASSERT_TRUE(other->execute(QStringLiteral("ROLLBACK")));

    // With the lock gone an ordinary save is enough. The orphan disappears as well, so its pending
    // deletion also survived the failed attempt.
    ASSERT_TRUE(context.save());
    EXPECT_EQ(storedChunks(), QStringList { QStringLiteral("New body.") });
}

TEST(ChunkingIndexFile, ALargeBodyCutAnewLeavesExactlyItsNewPassagesAndItsPhotoPassagesInTheFile)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto opened = test::openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QString()));
    auto* photo = context.insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, note));
    context.insert(std::make_unique<Chunk>(0, QStringLiteral("receipt"), 0, 7, note, photo));
    // Builds passages directly instead of cutting text; the note's body is empty, so they cannot
    // come from it. Each range is 9 long with a gap of 1: passage 3 of "old" is "old 3" at [30,
    // 39).
    const auto cut = [](int count, const QString& word) {
        QList<ChunkingService::ChunkData> passages;
        for (int i = 0; i < count; ++i)
            passages.append({QStringLiteral("%1 %2").arg(word).arg(i), i, qint64(i) * 10, qint64(i) * 10 + 9});
        return passages;
    };
    ChunkingService::replaceTextChunks(*note, context, cut(2000, QStringLiteral("old")));
    ASSERT_TRUE(context.save());
    // Taken before the replacement, since afterwards the note's list no longer leads to the old
    // records.
    const std::vector<Chunk*> old = textChunks(*note);
    ASSERT_EQ(old.size(), 2000u);

    ChunkingService::replaceTextChunks(*note, context, cut(1500, QStringLiteral("new")));
    for (const Chunk* chunk : old)
        EXPECT_TRUE(chunk->isDeleted());
    std::vector<Passage> expected;
    for (const ChunkingService::ChunkData& passage : cut(1500, QStringLiteral("new")))
        expected.push_back({passage.text, passage.chunkIndex, passage.startChar, passage.endChar});
    EXPECT_EQ(passagesOf(textChunks(*note)), expected);
    EXPECT_EQ(photo->chunks().size(), 1u);
    // 1500 new text chunks and the photo's one.
    EXPECT_EQ(note->chunks().size(), 1501u);
    EXPECT_EQ(context.fetchCount<Chunk>(), 1501);
    EXPECT_TRUE(context.hasChanges()); // the old passages' removal waits for the save

    ASSERT_TRUE(context.save());
    EXPECT_FALSE(context.hasChanges());
    QStringList stored;
    SqliteConnection::Error error;
    // Reads the table itself after the save, so an old row left in the file would show even if the
    // context no longer listed it.
    ASSERT_TRUE(StoreTestAccess::connection(context).query(QStringLiteral("SELECT text FROM Chunk ORDER BY pk"), {},
                                                           [&stored](const SqliteRow& row) {
                                                               stored << row.text(0);
                                                               return true;
                                                           },
                                                           &error))
        << error.message.toStdString();
    // The photo chunk was inserted before any text chunk and is never replaced, so its row comes
    // first in pk order.
    QStringList expectedStored { QStringLiteral("receipt") };
    for (const Passage& passage : expected)
        expectedStored << passage.text;
    EXPECT_EQ(stored, expectedStored);
}

} // namespace
} // namespace pellora
