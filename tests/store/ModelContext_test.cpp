/*
 * Runs the record context against a real store on disk and checks each effect twice: in memory
 * through the context, and in the file through a separate connection or after a reopen. The usual
 * path is to insert records, save, change or delete them, look at the context, save again and read
 * the file. Two parameterised fixtures make the store refuse writes, by a lock, a full file or
 * files owned by another account, and then lift the cause so that the retry can be watched. Order
 * matters throughout: signal spies are made after the setup saves so that they count just the step
 * under test, and waiting on a spy is what runs the event loop that fires autosaves and retries.
 */
#include "store/ModelContext.h"

#include "store/Chunk.h"
#include "store/ChunkAnnotation.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/UnwritableFiles.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace pellora {
namespace {

// Reads the store file through a connection of its own, as another program would.
class StoreFileReader {
public:
    // Opening a second connection means that the reader sees what has been committed to the file,
    // not what the context still holds as pending.
    explicit StoreFileReader(const QString& path) : m_db(test::openRawConnection(path)) {}

    // The table name and the condition go into the SQL as text, so values belong in the
    // parameters, bound to the question marks in the condition. A query that fails leaves the
    // result at -1, which no real count can equal, so the caller's comparison fails as well.
    qint64 count(const QString& table, const QString& where = {}, std::vector<SqlValue> parameters = {})
    {
        qint64 result = -1;
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"%2").arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        SqliteConnection::Error error;
        EXPECT_TRUE(m_db->query(sql, parameters, [&result](const SqliteRow& row) {
            // COUNT(*) yields exactly one row, so the callback has nothing further to read after
            // it.
            result = row.integer(0);
            return false;
        }, &error)) << error.message.toStdString();
        return result;
    }

    // Gives the first column of the first row. SQL NULL comes back as the text <null>, so a test
    // can tell it from an empty string; a query without rows leaves the result empty.
    QString text(const QString& sql, std::vector<SqlValue> parameters = {})
    {
        QString result;
        SqliteConnection::Error error;
        EXPECT_TRUE(m_db->query(sql, parameters, [&result](const SqliteRow& row) {
            result = row.isNull(0) ? QStringLiteral("<null>") : row.text(0);
            return false;
        }, &error)) << error.message.toStdString();
        return result;
    }

    // A failing statement is reported to the running test here, so callers may ignore the result.
    // A transaction begun this way stays open on this reader's connection until it is ended there.
    bool run(const QString& sql, std::vector<SqlValue> parameters = {})
    {
        SqliteConnection::Error error;
        const bool ok = m_db->execute(sql, parameters, &error);
        EXPECT_TRUE(ok) << error.message.toStdString();
        return ok;
    }

    SqliteConnection& connection() { return *m_db; }

private:
    // Owned by the reader, so the connection closes with it. A temporary reader is gone at the end
    // of its statement, while a named one keeps its connection, and a lock it holds, until its
    // scope ends.
    std::unique_ptr<SqliteConnection> m_db;
};

class ModelContextFileTest : public test::FileStoreTest {
protected:
    // Finds a note again after a reopen, when the test has to work with freshly loaded records. It
    // returns the first match or nullptr, so the bodies within one test must differ. It reads
    // through the container, which therefore must not have been reset.
    Note* noteWithBody(const QString& body) const
    {
        for (Note* note : container->mainContext().fetch<Note>())
            if (note->bodyText() == body)
                return note;
        return nullptr;
    }
};

// ---- delete rules ------------------------------------------------------------------------------

TEST_F(ModelContextFileTest, DeletingANoteCascadesInMemoryAtOnceAndInTheFileAfterSave)
{
    auto& ctx = context();
    Note* parent = ctx.insert(std::make_unique<Note>(QStringLiteral("parent")));
    Note* child = ctx.insert(std::make_unique<Note>(QStringLiteral("child")));
    Note* grandchild = ctx.insert(std::make_unique<Note>(QStringLiteral("grandchild")));
    Note* other = ctx.insert(std::make_unique<Note>(QStringLiteral("other")));
    // Parent, child and grandchild form a chain, so the deletion has to travel two levels down;
    // the note named other stays outside as the control.
    ASSERT_TRUE(child->setParentNote(parent));
    ASSERT_TRUE(grandchild->setParentNote(child));
    // Rich text is kept in a table of its own, Note_richTextData. Setting it gives the cascade
    // something to clear there, which is checked at the end.
    parent->setRichTextData(QByteArray("{\\rtf1 parent}"));
    Chunk* textChunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("parent text"), 0, 11, parent));
    auto* annotation = ctx.insert(std::make_unique<ChunkAnnotation>());
    annotation->setChunk(textChunk);
    auto* photo = ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("jpeg"), QByteArray("thumb"), 0, parent));
    // This chunk hangs from both the note and its photo, so the cascade can reach it by two
    // routes. It must still be announced as deleted just once.
    Chunk* photoChunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("photo text"), 0, 10, parent, photo));
    ctx.insert(std::make_unique<ChunkAnnotation>())->setChunk(photoChunk);
    ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("grandchild text"), 0, 15, grandchild));
    ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("other text"), 0, 10, other));
    ASSERT_TRUE(ctx.save());
    ASSERT_EQ(parent->chunks().size(), 2u);

    QSignalSpy deleted(&ctx, &ModelContext::recordDeleted);
    ctx.deleteRecord(parent);

    // In memory, before any save.
    EXPECT_EQ(deleted.count(), 9); // 3 notes, 3 chunks, 2 annotations, 1 photo
    // The second annotation and the grandchild's chunk have no variable here; the fetch counts
    // below cover them.
    for (Record* record : std::initializer_list<Record*> { parent, child, grandchild, textChunk, photoChunk, photo, annotation })
        EXPECT_TRUE(record->isDeleted());
    // The deletion is still pending, yet fetches already leave the deleted records out.
    EXPECT_EQ(ctx.fetch<Note>(), std::vector<Note*> { other });
    EXPECT_EQ(ctx.fetchCount<Chunk>(), 1);
    EXPECT_EQ(ctx.fetchCount<ChunkAnnotation>(), 0);
    EXPECT_EQ(ctx.fetchCount<PhotoAttachment>(), 0);

    ASSERT_TRUE(ctx.save());
    StoreFileReader file(path);
    EXPECT_EQ(file.count(QStringLiteral("Note")), 1);
    EXPECT_EQ(file.text(QStringLiteral("SELECT bodyText FROM Note")), QStringLiteral("other"));
    EXPECT_EQ(file.count(QStringLiteral("Chunk")), 1);
    EXPECT_EQ(file.count(QStringLiteral("ChunkAnnotation")), 0);
    EXPECT_EQ(file.count(QStringLiteral("PhotoAttachment")), 0);
    // The large values sit in side tables, so an empty Note table alone would not show that their
    // rows went too.
    EXPECT_EQ(file.count(QStringLiteral("Note_richTextData")), 0);
    EXPECT_EQ(file.count(QStringLiteral("PhotoAttachment_imageData")), 0);
    EXPECT_EQ(file.count(QStringLiteral("PhotoAttachment_thumbnailData")), 0);
}

TEST_F(ModelContextFileTest, RecordsASaveRemovedStayReadableUntilTheEventLoopTurns)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("note")));
    // A QPointer turns null when its object is destroyed, so the test can ask whether a chunk
    // still exists without reading freed memory.
    std::vector<QPointer<Chunk>> chunks;
    for (int i = 0; i < 3; ++i)
        chunks.emplace_back(ctx.insert(std::make_unique<Chunk>(i, QStringLiteral("passage %1").arg(i), 0, 9, note)));
    ASSERT_TRUE(ctx.save());
    ctx.deleteRecord(note);
    ASSERT_TRUE(ctx.save());

    // After the save the chunks are detached from the context but still hold their values, so code
    // that has a pointer from earlier in the same turn can finish reading.
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(chunks[i].isNull());
        EXPECT_TRUE(chunks[i]->isDeleted());
        EXPECT_EQ(chunks[i]->modelContext(), nullptr);
        EXPECT_EQ(chunks[i]->text(), QStringLiteral("passage %1").arg(i));
    }
    // Delivers the pending deferred deletions at once, in place of a turn of the event loop. After
    // this the objects are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& chunk : chunks)
        EXPECT_TRUE(chunk.isNull());
}

TEST_F(ModelContextFileTest, DeletingOnlyAPhotoKeepsTheNoteAndItsTextChunks)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("note")));
    Chunk* text0 = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("one"), 0, 3, note));
    Chunk* text1 = ctx.insert(std::make_unique<Chunk>(1, QStringLiteral("two"), 4, 7, note));
    auto* doomed = ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("a"), std::nullopt, 0, note));
    auto* kept = ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("b"), std::nullopt, 1, note));
    // A photo's chunk names its note as well as its photo. Deleting the photo must take this chunk
    // although the note it also belongs to stays.
    Chunk* doomedChunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("ocr a"), 0, 5, note, doomed));
    ctx.insert(std::make_unique<ChunkAnnotation>())->setChunk(doomedChunk);
    Chunk* keptPhotoChunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("ocr b"), 0, 5, note, kept));
    ASSERT_TRUE(ctx.save());
    // Two text chunks and one chunk for each of the two photos.
    ASSERT_EQ(note->chunks().size(), 4u);

    ctx.deleteRecord(doomed);
    EXPECT_EQ(note->photos(), std::vector<PhotoAttachment*> { kept });
    // The survivors keep their relative order; just the doomed photo's chunk has dropped out of
    // the list.
    EXPECT_EQ(note->chunks(), (std::vector<Chunk*> { text0, text1, keptPhotoChunk }));
    EXPECT_FALSE(note->isDeleted());
    ASSERT_TRUE(ctx.save());

    StoreFileReader file(path);
    EXPECT_EQ(file.count(QStringLiteral("Note")), 1);
    EXPECT_EQ(file.count(QStringLiteral("PhotoAttachment")), 1);
    EXPECT_EQ(file.count(QStringLiteral("Chunk")), 3);
    // The two text chunks have no photo. The third remaining row is the kept photo's chunk, so its
    // link must not have been cleared.
    EXPECT_EQ(file.count(QStringLiteral("Chunk"), QStringLiteral("photoAttachment IS NULL")), 2);
    EXPECT_EQ(file.count(QStringLiteral("ChunkAnnotation")), 0);

    // Loading from the file again shows that the links between the remaining rows are whole, not
    // merely that their number is right.
    reopen();
    Note* loaded = noteWithBody(QStringLiteral("note"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->chunks().size(), 3u);
    EXPECT_EQ(loaded->photoCount(), 1);
}

TEST_F(ModelContextFileTest, DeletingASubNoteOnlyLeavesItsParent)
{
    auto& ctx = context();
    Note* parent = ctx.insert(std::make_unique<Note>(QStringLiteral("parent")));
    Note* first = ctx.insert(std::make_unique<Note>(QStringLiteral("first")));
    Note* second = ctx.insert(std::make_unique<Note>(QStringLiteral("second")));
    first->setParentNote(parent);
    second->setParentNote(parent);
    ASSERT_TRUE(ctx.save());

    ctx.deleteRecord(first);
    // The parent's list is updated by the deletion itself, before the save.
    EXPECT_EQ(parent->childNotes(), std::vector<Note*> { second });
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(StoreFileReader(path).count(QStringLiteral("Note")), 2);
}

TEST_F(ModelContextFileTest, AChunkMovedAwaySurvivesTheDeletionOfItsOldNoteInTheSameSave)
{
    auto& ctx = context();
    Note* oldOwner = ctx.insert(std::make_unique<Note>(QStringLiteral("old")));
    Note* newOwner = ctx.insert(std::make_unique<Note>(QStringLiteral("new")));
    Chunk* chunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("moving"), 0, 6, oldOwner));
    ASSERT_TRUE(ctx.save());

    // Until the next save the chunk's row in the file still names the old note. The save has to
    // write the move before the old note's row goes, or the cascade in the file would take the
    // chunk along.
    ASSERT_TRUE(chunk->setNote(newOwner));
    ctx.deleteRecord(oldOwner);
    // In memory the cascade follows the current links, and the chunk no longer hangs from the old
    // note.
    EXPECT_FALSE(chunk->isDeleted());
    ASSERT_TRUE(ctx.save());

    // The reload is the real proof, since the loss would happen in the file while the object in
    // memory looked unharmed.
    reopen();
    Note* loaded = noteWithBody(QStringLiteral("new"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->chunks().size(), 1u);
    EXPECT_EQ(loaded->chunks().front()->text(), QStringLiteral("moving"));
}

// A sub-note chain deeper than SQLite lets its cascades nest (1,000 levels), deleted whole or in
// parts: the chain leaves the file and the saves after it go through.
struct ChainDeletion {
    const char* name;
    std::vector<int> levels; // the chain's notes deleted, in this order; level 0 is its top
};

// GoogleTest finds this by argument lookup and uses it to print the parameter in its messages;
// without it, it would print the raw bytes of the struct.
void PrintTo(const ChainDeletion& deletion, std::ostream* os)
{
    *os << deletion.name;
}

class DeepChainDeletionTest : public ModelContextFileTest, public testing::WithParamInterface<ChainDeletion> {
protected:
    // Must stay above SQLite's nesting limit of 1,000, or the chain would no longer exercise the
    // deep case. The levels given in the parameters must lie below it: 1,499 is the last note.
    static constexpr int depth = 1'500;
};

TEST_P(DeepChainDeletionTest, LeavesTheFileAndEveryLaterSaveGoesThrough)
{
    auto& ctx = context();
    Note* other = ctx.insert(std::make_unique<Note>(QStringLiteral("other")));
    std::vector<Note*> chain;
    for (int level = 0; level < depth; ++level) {
        Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("level %1").arg(level)));
        // One chunk for each note, so the save also has 1,500 chunks to remove, spread over all
        // levels.
        ctx.insert(std::make_unique<Chunk>(0, note->bodyText(), 0, note->bodyText().size(), note));
        if (!chain.empty()) {
            ASSERT_TRUE(note->setParentNote(chain.back()));
        }
        chain.push_back(note);
    }
    ASSERT_TRUE(ctx.save());

    // Earlier deletions shorten what is left for later ones. With 700 then 0, the first call takes
    // levels 700 to 1,499, which is 800 notes, and the second takes the remaining 700. With 1,499
    // then 0, the second still faces a chain of 1,499, which is over the limit.
    for (const int level : GetParam().levels)
        ctx.deleteRecord(chain[static_cast<std::size_t>(level)]);
    StoreError error;
    EXPECT_TRUE(ctx.save(&error)) << error.message.toStdString();
    // An unrelated edit shows that nothing from the deletion stays pending and makes the following
    // saves fail.
    other->setTitle(QStringLiteral("Edited afterwards"));
    EXPECT_TRUE(ctx.save(&error)) << error.message.toStdString();

    StoreFileReader file(path);
    EXPECT_EQ(file.count(QStringLiteral("Note")), 1);
    EXPECT_EQ(file.text(QStringLiteral("SELECT title FROM Note")), QStringLiteral("Edited afterwards"));
    EXPECT_EQ(file.count(QStringLiteral("Chunk")), 0);
}

// The name in each case becomes part of the test's name, where GoogleTest accepts no spaces, hence
// the joined words.
INSTANTIATE_TEST_SUITE_P(Orders, DeepChainDeletionTest,
                         testing::Values(ChainDeletion { "TheTop", { 0 } },
                                         ChainDeletion { "TheBottomThenTheTop", { 1'499, 0 } },
                                         ChainDeletion { "TheMiddleThenTheTop", { 700, 0 } }),
                         [](const testing::TestParamInfo<ChainDeletion>& param) { return std::string(param.param.name); });

// ---- failed saves ------------------------------------------------------------------------------

// Every kind of pending change, on top of a stored note with a chunk and a second stored note.
struct PendingBatch {
    // The context owns these records; the batch holds plain pointers to them, which are of use
    // only while that context and its records live.
    Note* kept = nullptr;
    Note* home = nullptr;
    Chunk* chunk = nullptr;
    Note* added = nullptr;

    // Works in two stages. The save in the middle gives kept, home and chunk rows in the file;
    // what follows stays unsaved, so the batch holds an update, a large value, a move, a deletion
    // and an insert at the same time.
    static PendingBatch make(ModelContext& ctx)
    {
        PendingBatch batch;
        batch.kept = ctx.insert(std::make_unique<Note>(QStringLiteral("kept"), QStringLiteral("Stored title")));
        batch.home = ctx.insert(std::make_unique<Note>(QStringLiteral("home")));
        batch.kept->setRichTextData(QByteArray("stored rich text"));
        batch.chunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("kept text"), 0, 9, batch.kept));
        // An ASSERT would not compile here, because GoogleTest allows it only in functions that
        // return void.
        EXPECT_TRUE(ctx.save());

        // From here on nothing is saved, so the file keeps the title "Stored title" and two notes.
        batch.kept->setTitle(QStringLiteral("Unsaved title"));
        // Large enough to need new pages in the file.
        batch.kept->setRichTextData(QByteArray(256 * 1024, 'r'));
        EXPECT_TRUE(batch.kept->move(batch.home));
        ctx.deleteRecord(batch.chunk);
        batch.added = ctx.insert(std::make_unique<Note>(QStringLiteral("added")));
        return batch;
    }

    // The changes, as the context shows them.
    void expectPendingInMemory() const
    {
        // Call this before a save gets through: it expects the new note to be still waiting for
        // its insert, and it reads the deleted chunk, whose object has to be alive.
        EXPECT_EQ(kept->title(), QStringLiteral("Unsaved title"));
        EXPECT_EQ(kept->richTextData(), QByteArray(256 * 1024, 'r'));
        EXPECT_EQ(kept->parentNote(), home);
        EXPECT_EQ(home->childNotes(), std::vector<Note*> { kept });
        EXPECT_TRUE(chunk->isDeleted());
        EXPECT_TRUE(kept->chunks().empty());
        EXPECT_FALSE(added->isDeleted());
        EXPECT_TRUE(added->hasPendingInsert());
    }
};

// The two ways the store as a whole can refuse a save. The first depends on another connection and
// the second on a limit of the context's own connection, so each is caused and ended differently.
enum class StoreTrouble { locked, diskFull };

void PrintTo(StoreTrouble trouble, std::ostream* os)
{
    *os << (trouble == StoreTrouble::locked ? "locked" : "disk full");
}

class StoreRefusesSaveTest : public ModelContextFileTest, public testing::WithParamInterface<StoreTrouble> {
protected:
    // Must be paired with endTrouble() on the same reader, because in the locked case the lock
    // lives in that reader's connection.
    void causeTrouble(StoreFileReader& other)
    {
        if (GetParam() == StoreTrouble::locked) {
            // Impatient, so the test does not sit out the busy timeout.
            StoreTestAccess::connection(context()).setBusyTimeout(0);
            // Takes the write lock without changing anything. Other connections can still read,
            // which lets the test look into the file while the save is refused.
            other.run(QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            // The page limit belongs to a connection and is not stored in the file, so it has to
            // be set on the one the context writes with.
            auto& db = StoreTestAccess::connection(context());
            qint64 pages = 0;
            // Capping the file at its present size makes a write that needs a new page fail as if
            // the disk were full. The batch's 256 KiB value needs several pages even at SQLite's
            // largest page size of 64 KiB.
            ASSERT_TRUE(db.query(QStringLiteral("PRAGMA page_count"), {}, [&pages](const SqliteRow& row) {
                pages = row.integer(0);
                return false;
            }));
            ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        }
    }

    // Undoes causeTrouble(): the rollback releases the write lock, or the page limit is raised far
    // beyond the size of the test's file. It does not save anything itself; that is left to the
    // retry.
    void endTrouble(StoreFileReader& other)
    {
        if (GetParam() == StoreTrouble::locked) {
            other.run(QStringLiteral("ROLLBACK"));
        } else {
            ASSERT_TRUE(StoreTestAccess::connection(context()).execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        }
    }

    StoreFailure expectedFailure() const
    {
        return GetParam() == StoreTrouble::locked ? StoreFailure::busy : StoreFailure::diskFull;
    }
};

TEST_P(StoreRefusesSaveTest, KeepsEveryChangeAndTheAutosaveWritesThemOnceTheStoreTakesThem)
{
    auto& ctx = context();
    const PendingBatch batch = PendingBatch::make(ctx);
    // The autosave is on, with retries quick enough for a test.
    ctx.setAutosaveDelay(1000);
    ctx.setRetryDelays(5, 5);
    // Taken after the batch's own save and before the refused one. It is compared in the locked
    // case alone, where a save cannot start writing at all.
    const QByteArray before = test::fileDigest(path);

    // Has to stay alive until endTrouble(), since closing its connection would release the lock
    // early.
    StoreFileReader other(path);
    causeTrouble(other);
    QSignalSpy failed(&ctx, &ModelContext::saveFailed);
    QSignalSpy discarded(&ctx, &ModelContext::changesDiscarded);
    StoreError error;
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(error.failure, expectedFailure());
    EXPECT_EQ(error.message, saveFailureSentence(expectedFailure()));
    // The store as a whole refused, so no single record is named. Refusals that concern particular
    // records fill this list instead, as later tests show.
    EXPECT_TRUE(error.unwritten.empty());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), error.message);
    EXPECT_EQ(discarded.count(), 0);
    ASSERT_TRUE(ctx.saveFailure().has_value());
    // The retry is now scheduled with the short delay set above.
    EXPECT_EQ(ctx.retryDelay(), 5);

    // Nothing is lost in memory and nothing reached the file.
    EXPECT_TRUE(ctx.hasChanges());
    batch.expectPendingInMemory();
    // The two notes are kept and home; the added one must not have slipped in.
    EXPECT_EQ(StoreFileReader(path).count(QStringLiteral("Note")), 2);
    EXPECT_EQ(StoreFileReader(path).text(QStringLiteral("SELECT title FROM Note WHERE pk = ?"), { batch.kept->storeKey() }),
              QStringLiteral("Stored title"));
    if (GetParam() == StoreTrouble::locked) {
        EXPECT_EQ(test::fileDigest(path), before);
    }

    // The cause goes away; the retry writes everything.
    endTrouble(other);
    // The spy can be made after the trouble has ended without missing the signal, because the
    // retry needs the event loop and that first runs inside wait().
    QSignalSpy saved(&ctx, &ModelContext::didSave);
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(ctx.saveFailure().has_value());
    EXPECT_EQ(ctx.retryDelay(), 0);

    // The new context has just the file to read from, so the checks below cover each of the five
    // pending changes as it was written.
    reopen();
    Note* kept = noteWithBody(QStringLiteral("kept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->title(), QStringLiteral("Unsaved title"));
    EXPECT_EQ(kept->richTextData(), QByteArray(256 * 1024, 'r'));
    ASSERT_NE(kept->parentNote(), nullptr);
    EXPECT_EQ(kept->parentNote()->bodyText(), QStringLiteral("home"));
    EXPECT_TRUE(kept->chunks().empty());
    EXPECT_NE(noteWithBody(QStringLiteral("added")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Troubles, StoreRefusesSaveTest, testing::Values(StoreTrouble::locked, StoreTrouble::diskFull),
                         [](const testing::TestParamInfo<StoreTrouble>& param) {
                             // The texts from PrintTo() cannot serve here, since "disk full"
                             // contains a space and a test name may not.
                             return param.param == StoreTrouble::locked ? std::string("StoreLocked") : std::string("DiskFull");
                         });

TEST_F(ModelContextFileTest, RetriesWaitLongerAfterEachFailureUpToAMinute)
{
    auto& ctx = context();
    ctx.setAutosaveDelay(1000);
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("n")));
    ASSERT_TRUE(ctx.save());
    // The edit has to need new pages, or the page limit set next would not stop the save.
    note->setRichTextData(QByteArray(256 * 1024, 'x'));
    auto& db = StoreTestAccess::connection(ctx);
    // SQLite does not lower the limit below the file's present size, so asking for 1 page means
    // that the file may not grow at all.
    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1")));

    std::vector<int> delays;
    // The saves are called directly and the event loop does not run, so the delays are read
    // without being waited for.
    for (int attempt = 0; attempt < 8; ++attempt) {
        EXPECT_FALSE(ctx.save());
        delays.push_back(ctx.retryDelay());
        // A change while saves fail does not bring the next attempt forward.
        note->setPinned(attempt % 2 == 0);
    }
    // The delay doubles after each failure from 1,000 up to 32,000. The next doubling would give
    // 64,000 and is held at 60,000, where it stays.
    EXPECT_EQ(delays, (std::vector<int> { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000 }));

    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    EXPECT_TRUE(ctx.save());
    // One save that gets through resets the delay, so a later failure does not start from the long
    // wait.
    EXPECT_EQ(ctx.retryDelay(), 0);
}

TEST_F(ModelContextFileTest, ASaveThatGetsThroughAfterFailuresLeavesNoFailureForItsObservers)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("n")));
    ASSERT_TRUE(ctx.save());
    note->setRichTextData(QByteArray(256 * 1024, 'x'));
    auto& db = StoreTestAccess::connection(ctx);
    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1")));
    ASSERT_FALSE(ctx.save());
    ASSERT_TRUE(ctx.saveFailure().has_value());

    // What an observer of didSave reads then: a notice clears itself on this.
    std::vector<bool> failureAtDidSave;
    // The slot runs inside save(), at the moment the signal is sent. It therefore sees the order
    // of steps within the save, which a check after the call could not show.
    QObject::connect(&ctx, &ModelContext::didSave, &ctx,
                     [&] { failureAtDidSave.push_back(ctx.saveFailure().has_value()); });
    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    EXPECT_TRUE(ctx.save());
    // One entry means one signal, and its value means that the failure had already been cleared
    // when the signal was sent.
    EXPECT_EQ(failureAtDidSave, std::vector<bool> { false });
}

// What another account left behind (a restore run as another user) keeps the store from being
// written when it opens; the user mends it while the app runs, and the changes kept meanwhile
// are written by the retry, with nothing restarted.
struct ForeignStoreFiles {
    const char* name;
    const char* suffix; // the files given away: the store's path followed by this and anything
    const char* refusing; // the file the store's sentence names: the store's path followed by this
    const char* why;      // how the sentence says why, with %1 for that file
};

void PrintTo(const ForeignStoreFiles& files, std::ostream* os)
{
    *os << files.name;
}

// Adds nothing to the fixture but the parameter; each case says which files are given away and
// what the error sentence must name.
class StoreUnwritableAtStartTest : public ModelContextFileTest, public testing::WithParamInterface<ForeignStoreFiles> { };

TEST_P(StoreUnwritableAtStartTest, IsWrittenOnceItCanBe)
{
    context().insert(std::make_unique<Note>(QStringLiteral("stored")));
    ASSERT_TRUE(context().save());
    // Closes the store, so that the files are handed over while the context has no connection to
    // them and the next open meets them as they are.
    container.reset();
    {
        // A reader leaves the journal and its index beside the store, as one of another
        // account would.
        SqliteConnection::Error error;
        const auto reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, &error);
        ASSERT_TRUE(reader && reader->query(QStringLiteral("SELECT COUNT(*) FROM Note"), {}, [](const SqliteRow&) {
            return false;
        }, &error)) << error.message.toStdString();
    }
    // The suffix picks the files by prefix. An empty one matches the store and whatever lies
    // beside it under the same name, while "-" matches just the side files such as the -wal one.
    test::ScopedUnwritableFiles foreign(path + QLatin1String(GetParam().suffix), test::ScopedUnwritableFiles::Cause::anotherUser);
    // Giving files to another user is a privilege of root, so for other users the test is skipped
    // rather than failed.
    if (!foreign.isActive())
        GTEST_SKIP() << "giving files to another user needs the tests to run as root";
    // Opening must succeed although the store cannot be written; reading the stored note below
    // depends on it.
    reopen();
    auto& ctx = context();
    ctx.setAutosaveDelay(1000);
    ctx.setRetryDelays(5, 5);

    noteWithBody(QStringLiteral("stored"))->setTitle(QStringLiteral("Renamed while read-only"));
    ctx.insert(std::make_unique<Note>(QStringLiteral("typed while read-only")));
    StoreError error;
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(error.failure, StoreFailure::readOnly);
    // Builds the expected sentence from the case. For the journal case the named file is the
    // store's path followed by -wal; for the store case it is the path itself.
    const QString why = QString::fromUtf8(GetParam().why).arg(path + QLatin1String(GetParam().refusing));
    EXPECT_EQ(error.message, readOnlyStoreSentence(why));
    EXPECT_FALSE(ctx.save(&error)) << "still another user's file";

    // Nothing is reopened and save() is not called again. The retry alone has to notice that the
    // files can be written now.
    foreign.giveBack();
    QSignalSpy saved(&ctx, &ModelContext::didSave);
    ASSERT_TRUE(saved.wait(5000)) << "the retry never wrote the kept changes";
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(ctx.saveFailure().has_value());

    reopen();
    ASSERT_NE(noteWithBody(QStringLiteral("typed while read-only")), nullptr);
    ASSERT_NE(noteWithBody(QStringLiteral("stored")), nullptr);
    EXPECT_EQ(noteWithBody(QStringLiteral("stored"))->title(), QStringLiteral("Renamed while read-only"));
}

// In the first case the store itself is refused and named. In the second the store is still the
// user's own and just the files beside it stand in the way, so the sentence has to point at the
// journal.
INSTANTIATE_TEST_SUITE_P(Causes, StoreUnwritableAtStartTest,
                         testing::Values(ForeignStoreFiles { "AnotherAccountsStore", "", "", "you can’t write to the file “%1”" },
                                         ForeignStoreFiles { "AnotherAccountsJournal", "-", "-wal",
                                                             "you can’t write to the file “%1” beside it" }),
                         [](const testing::TestParamInfo<ForeignStoreFiles>& param) { return std::string(param.param.name); });

// The store is the user's own but its write permission was taken away (a copy from read-only
// media): opening it makes it, and what a reader left beside it, private and writable again.
TEST_F(ModelContextFileTest, AStoreWithoutWritePermissionIsWritableOnceOpened)
{
    context().insert(std::make_unique<Note>(QStringLiteral("stored")));
    ASSERT_TRUE(context().save());
    container.reset();
    test::ScopedUnwritableFiles readOnly(path, test::ScopedUnwritableFiles::Cause::writePermissionTaken);
    // Taking away the write permission of one's own file involves no other account, so this is
    // required rather than a reason to skip.
    ASSERT_TRUE(readOnly.isActive());
    // The reopen is the step under test: it has to restore the permission, with no call to give
    // the file back.
    reopen();

    context().insert(std::make_unique<Note>(QStringLiteral("typed afterwards")));
    StoreError error;
    EXPECT_TRUE(context().save(&error)) << error.message.toStdString();
    reopen();
    EXPECT_NE(noteWithBody(QStringLiteral("typed afterwards")), nullptr);
}

TEST_F(ModelContextFileTest, ARowDeletedBehindTheContextsBackBlocksOnlyItsOwnChanges)
{
    auto& ctx = context();
    Note* lost = ctx.insert(std::make_unique<Note>(QStringLiteral("lost")));
    Note* other = ctx.insert(std::make_unique<Note>(QStringLiteral("other")));
    ASSERT_TRUE(ctx.save());
    // Gives the note a pending update, which will find no row to change once the row has been
    // deleted.
    lost->setTitle(QStringLiteral("Edited lost"));
    // A passage of the lost note goes with it: the note and its chunks are written together.
    ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("lost"), 0, 4, lost));
    // A new sub-note is a unit of its own, but cannot be written without its parent's row.
    Note* orphaned = ctx.insert(std::make_unique<Note>(QStringLiteral("orphaned")));
    ASSERT_TRUE(orphaned->setParentNote(lost));
    other->setTitle(QStringLiteral("Edited other"));
    // A new note with no tie to the lost one, to show that the refusal does not spread to
    // independent inserts.
    Note* fresh = ctx.insert(std::make_unique<Note>(QStringLiteral("fresh")));
    // The deletion goes through another connection, so the context learns of it only when it tries
    // to write.
    StoreFileReader(path).run(QStringLiteral("DELETE FROM Note WHERE pk = ?"), { lost->storeKey() });

    QSignalSpy saved(&ctx, &ModelContext::didSave);
    QSignalSpy failed(&ctx, &ModelContext::saveFailed);
    StoreError error;
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(saved.count(), 1) << "what could be written was";
    EXPECT_EQ(failed.count(), 1);
    // Both entries are notes: the lost note's new chunk is not reported by itself, because it is
    // written as part of its note. The update fails because its row is gone; the sub-note's insert
    // fails because the parent row it points to does not exist.
    const std::vector<std::tuple<QString, QString, StoreFailure>> expected {
        { QStringLiteral("Note"), lost->id(), StoreFailure::recordGone },
        { QStringLiteral("Note"), orphaned->id(), StoreFailure::conflict },
    };
    // Copied into tuples so that the whole list, with its order, can be compared at once and
    // printed when it differs.
    std::vector<std::tuple<QString, QString, StoreFailure>> reported;
    for (const auto& change : error.unwritten)
        reported.emplace_back(change.entityName, change.recordId, change.failure);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(error.message, unwrittenChangesSentence(error.unwritten, true));
    EXPECT_EQ(ctx.unwrittenChanges().size(), 2u);
    EXPECT_TRUE(lost->hasUnwritableChange());
    EXPECT_TRUE(orphaned->hasUnwritableChange());
    EXPECT_FALSE(other->hasUnwritableChange());

    // The refused changes stay pending; the others are in the file.
    EXPECT_TRUE(ctx.hasChanges());
    EXPECT_EQ(lost->title(), QStringLiteral("Edited lost"));
    EXPECT_EQ(lost->chunks().size(), 1u);
    // A partial save has to settle the records it did write, or the next save would try to insert
    // this note a second time.
    EXPECT_FALSE(fresh->hasPendingInsert());
    StoreFileReader file(path);
    EXPECT_EQ(file.text(QStringLiteral("SELECT title FROM Note WHERE pk = ?"), { other->storeKey() }), QStringLiteral("Edited other"));
    EXPECT_EQ(file.count(QStringLiteral("Note"), QStringLiteral("bodyText = 'fresh'")), 1);
    EXPECT_EQ(file.count(QStringLiteral("Note"), QStringLiteral("bodyText IN ('lost', 'orphaned')")), 0);
    // The lost note's new chunk was held back together with its note.
    EXPECT_EQ(file.count(QStringLiteral("Chunk")), 0);

    // Saving again, as the shell does before quitting, still names them and writes what is new.
    other->setPinned(true);
    // Cleared so that the list checked next comes from this save and not from the one before.
    error = {};
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(error.unwritten.size(), 2u);
    // Just the note named other was pinned, so one row shows that the new change was written
    // although the two refused ones still fail.
    EXPECT_EQ(file.count(QStringLiteral("Note"), QStringLiteral("pinned = 1")), 1);

    // Only discarding drops them.
    ctx.rollback();
    // The rollback drops the refused edits along with the marks on their records and the recorded
    // failure.
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(lost->hasUnwritableChange());
    EXPECT_FALSE(ctx.saveFailure().has_value());
}

TEST_F(ModelContextFileTest, AKeyTakenByAnotherWriterBlocksOnlyTheNewNote)
{
    auto& ctx = context();
    const PendingBatch batch = PendingBatch::make(ctx);
    // A chunk of the note that will be refused, to show that it waits together with its note.
    Chunk* addedChunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("added"), 0, 5, batch.added));
    StoreFileReader other(path);
    // A new note has its key as soon as it is inserted into the context, before the save. Another
    // writer can therefore put a row under that key first, which makes the insert collide.
    other.run(QStringLiteral("INSERT INTO Note (pk, id, bodyText, color, tagsRaw, pinned, starred, noteTypeRaw, createdAt, "
                             "updatedAt, isSoftDeleted) VALUES (?, 'X', 'intruder', '#fef08a', '[]', 0, 0, 'sticky', 0, 0, 0)"),
              { batch.added->storeKey() });

    StoreError error;
    EXPECT_FALSE(ctx.save(&error));
    // One entry stands for the note and its chunk together. The batch's other changes, the edit,
    // the move and the deletion, were written.
    ASSERT_EQ(error.unwritten.size(), 1u);
    EXPECT_EQ(error.unwritten.front().recordId, batch.added->id());
    EXPECT_EQ(error.unwritten.front().failure, StoreFailure::conflict);
    EXPECT_TRUE(batch.added->hasPendingInsert());
    EXPECT_TRUE(addedChunk->hasPendingInsert());

    reopen();
    Note* kept = noteWithBody(QStringLiteral("kept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->title(), QStringLiteral("Unsaved title"));
    EXPECT_TRUE(kept->chunks().empty());
    EXPECT_EQ(noteWithBody(QStringLiteral("added")), nullptr);
    // The kept note's chunk was deleted by the batch, and the added note's chunk was never
    // written.
    EXPECT_EQ(context().fetchCount<Chunk>(), 0);
}

TEST_F(ModelContextFileTest, DeletingManyRecordsAtOnceLeavesEachListWithItsSurvivorsInOrder)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("body")));
    Note* other = ctx.insert(std::make_unique<Note>(QStringLiteral("other")));
    auto* photo = ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("jpeg"), std::nullopt, 0, note));
    // Text passages with photo passages between them, a few with annotations.
    std::vector<Record*> doomed;
    std::vector<Chunk*> kept;
    std::vector<ChunkAnnotation*> annotations;
    for (int i = 0; i < 300; ++i) {
        // True for 3, 10, 17 and so on up to 297, which makes 43 photo passages scattered among
        // 257 text passages. Removing the text ones leaves gaps all through the list.
        const bool ofPhoto = i % 7 == 3;
        Chunk* chunk = ctx.insert(std::make_unique<Chunk>(i, QStringLiteral("passage %1").arg(i), i, i + 1, note,
                                                          ofPhoto ? photo : nullptr));
        if (ofPhoto) {
            kept.push_back(chunk);
            continue;
        }
        doomed.push_back(chunk);
        // Of the 30 multiples of ten, five (10, 80, 150, 220 and 290) are photo passages and have
        // already been passed over, so 25 chunks get an annotation.
        if (i % 10 == 0) {
            annotations.push_back(ctx.insert(std::make_unique<ChunkAnnotation>()));
            annotations.back()->setChunk(chunk);
        }
    }
    Chunk* otherChunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("other's"), 0, 7, other));
    doomed.push_back(otherChunk);
    doomed.push_back(nullptr);          // ignored
    doomed.push_back(doomed.front());   // named twice: deleted once
    ASSERT_TRUE(ctx.save());

    QSignalSpy deleted(&ctx, &ModelContext::recordDeleted);
    QSignalSpy noteChanged(note, &Record::changed);
    // One call takes records of different owners. The annotations are not in the list and have to
    // follow through the cascade.
    ctx.deleteRecords(doomed);

    const qsizetype textPassages = 300 - qsizetype(kept.size());
    // With the numbers above this is 257 text passages, the other note's chunk and 25 annotations,
    // 283 in all. The null entry and the repeated one add nothing.
    EXPECT_EQ(deleted.count(), textPassages + 1 + qsizetype(annotations.size()));
    EXPECT_EQ(note->chunks(), kept);
    // The survivors are exactly the photo's passages, so its list must come through the deletion
    // unchanged.
    EXPECT_EQ(photo->chunks(), kept);
    EXPECT_TRUE(other->chunks().empty());
    for (const Record* record : doomed)
        EXPECT_TRUE(record == nullptr || record->isDeleted());
    for (const ChunkAnnotation* annotation : annotations) {
        EXPECT_TRUE(annotation->isDeleted());
        // Deleted records let go of each other, so neither side keeps a link to a record that is
        // on its way out.
        EXPECT_EQ(annotation->chunk(), nullptr);
    }
    EXPECT_EQ(otherChunk->note(), nullptr);
    ASSERT_GE(noteChanged.count(), 1); // its list of chunks, told once is enough
    // The signal names the list that changed and no other property of the note.
    EXPECT_EQ(noteChanged.first().first().toStringList(), QStringList { QStringLiteral("chunks") });
    EXPECT_TRUE(ctx.hasChanges());
    EXPECT_EQ(ctx.fetchCount<Chunk>(), qsizetype(kept.size()));

    ASSERT_TRUE(ctx.save());
    StoreFileReader file(path);
    EXPECT_EQ(file.count(QStringLiteral("Chunk")), qsizetype(kept.size()));
    EXPECT_EQ(file.count(QStringLiteral("Chunk"), QStringLiteral("photoAttachment IS NULL")), 0);
    EXPECT_EQ(file.count(QStringLiteral("ChunkAnnotation")), 0);
    EXPECT_EQ(file.count(QStringLiteral("Note")), 2);
}

TEST_F(ModelContextFileTest, RecordsDeletedAtOnceComeBackWithARollback)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("body")));
    std::vector<Chunk*> chunks;
    for (int i = 0; i < 50; ++i)
        chunks.push_back(ctx.insert(std::make_unique<Chunk>(i, QStringLiteral("passage %1").arg(i), i, i + 1, note)));
    ASSERT_TRUE(ctx.save());

    ctx.deleteRecords(std::vector<Record*>(chunks.begin() + 10, chunks.end()));
    // Chunks 0 to 9 were left out of the call, so the other 40 are deleted.
    EXPECT_EQ(note->chunks(), std::vector<Chunk*>(chunks.begin(), chunks.begin() + 10));
    ctx.rollback();

    // Compares the pointers in order: the same objects return to their old places, not at the end
    // of the list.
    EXPECT_EQ(note->chunks(), chunks);
    for (const Chunk* chunk : chunks) {
        EXPECT_FALSE(chunk->isDeleted());
        EXPECT_EQ(chunk->note(), note);
    }
    EXPECT_FALSE(ctx.hasChanges());
}

TEST_F(ModelContextFileTest, RollbackRevivesDeletedRecordsWithTheirRelationships)
{
    auto& ctx = context();
    Note* parent = ctx.insert(std::make_unique<Note>(QStringLiteral("parent")));
    Note* child = ctx.insert(std::make_unique<Note>(QStringLiteral("child")));
    child->setParentNote(parent);
    auto* photo = ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("x"), std::nullopt, 0, parent));
    Chunk* chunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("c"), 0, 1, parent, photo));
    ASSERT_TRUE(ctx.save());

    // The cascade takes the child, the photo and the chunk as well, so the rollback has links at
    // several levels to restore.
    ctx.deleteRecord(parent);
    ASSERT_EQ(ctx.fetchCount<Note>(), 0);
    ctx.rollback();

    EXPECT_EQ(ctx.fetchCount<Note>(), 2);
    // Each link is checked from both ends, since the list on one side and the reference on the
    // other both have to be rebuilt.
    EXPECT_EQ(parent->childNotes(), std::vector<Note*> { child });
    EXPECT_EQ(child->parentNote(), parent);
    EXPECT_EQ(parent->photos(), std::vector<PhotoAttachment*> { photo });
    EXPECT_EQ(photo->chunks(), std::vector<Chunk*> { chunk });
    EXPECT_EQ(chunk->note(), parent);
    EXPECT_FALSE(ctx.hasChanges());
}

// ---- values survive closing and reopening ---------------------------------------------------

TEST_F(ModelContextFileTest, CloseAndReopenGivesIdenticalValues)
{
    auto& ctx = context();
    // The last three digits are milliseconds, so a store that kept whole seconds would fail the
    // comparison.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    auto* parent = ctx.insert(std::make_unique<Note>(QStringLiteral("Parent body"), QString()));
    // The text mixes an accented letter, an emoji made of two code points and a Windows line
    // ending, each of which could be changed by a careless conversion.
    auto* note = ctx.insert(std::make_unique<Note>(QStringLiteral(u"Body with émoji 👍🏽\r\nand a second line"), QStringLiteral("Title"),
                                                    QStringLiteral("#c4b5fd"), QStringList { QStringLiteral("a"), QStringLiteral(u"ü") },
                                                    true, false, NoteType::minutes));
    note->setCreatedAt(created);
    note->setUpdatedAt(created.addMSecs(1));
    note->setIsSoftDeleted(true);
    note->setDeletedAt(created.addDays(2));
    // The length is given because the bytes contain a zero, at which the constructor would
    // otherwise stop: 17 characters, the zero and 6 more make 24.
    note->setRichTextData(QByteArray("{\\rtf1\\ansi body}\0binary", 24));
    note->setParentNote(parent);
    parent->setRichTextData(QByteArray("")); // present but empty is not none
    auto* photo = ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("\x89PNG\r\n", 6), std::nullopt, 7, note));
    photo->setOcrText(QStringLiteral("Recognised"));
    // This value is exact in binary (13/16), so it can be compared for equality after the round
    // trip.
    photo->setOcrConfidence(0.8125);
    photo->setOcrStatus(QStringLiteral("completed"));
    photo->setOcrProcessedAt(created.addSecs(5));
    photo->setOriginalFileName(QStringLiteral("IMG_0001.JPG"));
    auto* chunk = ctx.insert(std::make_unique<Chunk>(3, QStringLiteral("Recognised"), 12, 22, note, photo));
    auto* annotation = ctx.insert(std::make_unique<ChunkAnnotation>());
    annotation->setKindRaw(QStringLiteral("SUMMARY"));
    annotation->setJsonData(QStringLiteral(R"({"s":"x"})"));
    annotation->setChunk(chunk);
    ASSERT_TRUE(ctx.save());

    // Identifiers and creation times are copied now, so that the comparisons after the reopen need
    // not touch the old records.
    const QString noteId = note->id(), photoId = photo->id(), chunkId = chunk->id(), annotationId = annotation->id();
    const QDateTime noteCreated = note->createdAt(), chunkCreated = chunk->createdAt(), photoCreated = photo->createdAt(),
                    annotationCreated = annotation->createdAt();
    reopen();
    auto& reloaded = context();

    auto notes = reloaded.fetch<Note>([&](const Note& n) { return n.id() == noteId; });
    ASSERT_EQ(notes.size(), 1u);
    const Note* n = notes.front();
    EXPECT_EQ(n->bodyText(), QStringLiteral(u"Body with émoji 👍🏽\r\nand a second line"));
    EXPECT_EQ(n->title(), QStringLiteral("Title"));
    EXPECT_EQ(n->color(), QStringLiteral("#c4b5fd"));
    EXPECT_EQ(n->tags(), QStringList({ QStringLiteral("a"), QStringLiteral(u"ü") }));
    EXPECT_TRUE(n->pinned());
    EXPECT_FALSE(n->starred());
    EXPECT_EQ(n->noteTypeRaw(), QStringLiteral("minutes"));
    EXPECT_EQ(n->createdAt(), noteCreated);
    EXPECT_EQ(n->updatedAt(), created.addMSecs(1));
    EXPECT_TRUE(n->isSoftDeleted());
    EXPECT_EQ(n->deletedAt(), created.addDays(2));
    EXPECT_EQ(n->richTextData(), QByteArray("{\\rtf1\\ansi body}\0binary", 24));
    ASSERT_NE(n->parentNote(), nullptr);
    EXPECT_EQ(n->parentNote()->bodyText(), QStringLiteral("Parent body"));
    EXPECT_EQ(n->parentNote()->title(), QString()) << "an empty title stays empty, not none";
    EXPECT_EQ(n->parentNote()->richTextData(), QByteArray(""));
    // The cast serves the type of the expected list alone; the note is not changed through it.
    EXPECT_EQ(n->parentNote()->childNotes(), std::vector<Note*> { const_cast<Note*>(n) });

    ASSERT_EQ(n->photos().size(), 1u);
    const PhotoAttachment* p = n->photos().front();
    EXPECT_EQ(p->id(), photoId);
    EXPECT_EQ(p->imageData(), QByteArray("\x89PNG\r\n", 6));
    // The photo was made without a thumbnail, and the missing value must come back as missing, not
    // as empty bytes.
    EXPECT_EQ(p->thumbnailData(), std::nullopt);
    EXPECT_EQ(p->ocrText(), QStringLiteral("Recognised"));
    EXPECT_EQ(p->ocrConfidence(), 0.8125);
    EXPECT_EQ(p->ocrStatus(), QStringLiteral("completed"));
    EXPECT_EQ(p->ocrProcessedAt(), created.addSecs(5));
    EXPECT_EQ(p->createdAt(), photoCreated);
    EXPECT_EQ(p->sortOrder(), 7);
    EXPECT_EQ(p->originalFileName(), QStringLiteral("IMG_0001.JPG"));

    ASSERT_EQ(n->chunks().size(), 1u);
    const Chunk* c = n->chunks().front();
    // The one chunk belongs to both the note and the photo, so after loading both lists must hold
    // the same object.
    EXPECT_EQ(p->chunks(), n->chunks());
    EXPECT_EQ(c->id(), chunkId);
    EXPECT_EQ(c->chunkIndex(), 3);
    EXPECT_EQ(c->text(), QStringLiteral("Recognised"));
    EXPECT_EQ(c->startChar(), 12);
    EXPECT_EQ(c->endChar(), 22);
    EXPECT_EQ(c->createdAt(), chunkCreated);
    ASSERT_EQ(c->annotations().size(), 1u);
    const ChunkAnnotation* a = c->annotations().front();
    EXPECT_EQ(a->id(), annotationId);
    EXPECT_EQ(a->kindRaw(), QStringLiteral("SUMMARY"));
    EXPECT_EQ(a->jsonData(), QStringLiteral(R"({"s":"x"})"));
    EXPECT_EQ(a->createdAt(), annotationCreated);
    EXPECT_EQ(a->chunk(), c);
}

TEST_F(ModelContextFileTest, LargeValuesAreReadOnlyWhenAskedFor)
{
    auto& ctx = context();
    auto* note = ctx.insert(std::make_unique<Note>(QStringLiteral("body")));
    note->setRichTextData(QByteArray("rich"));
    ctx.insert(std::make_unique<PhotoAttachment>(QByteArray("image"), QByteArray("thumb"), 0, note));
    ASSERT_TRUE(ctx.save());
    reopen();

    // Remove the stored values behind the context's back: what it had not read yet is gone,
    // which shows that opening read none of them.
    StoreFileReader file(path);
    file.run(QStringLiteral("DELETE FROM Note_richTextData"));
    file.run(QStringLiteral("DELETE FROM PhotoAttachment_imageData"));
    const Note* loaded = context().fetch<Note>().front();
    EXPECT_EQ(loaded->richTextData(), std::nullopt);
    EXPECT_EQ(loaded->photos().front()->imageData(), std::nullopt);
    // The table of thumbnails was left alone. That this value can still be read shows that the two
    // missing ones are due to the deleted rows and not to a fault in loading.
    EXPECT_EQ(loaded->photos().front()->thumbnailData(), QByteArray("thumb"));
}

// ---- fetch, notification, autosave -----------------------------------------------------------

TEST_F(ModelContextFileTest, FetchSeesPendingChangesAndSortsStably)
{
    auto& ctx = context();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    std::vector<Note*> notes;
    for (int i = 0; i < 5; ++i) {
        notes.push_back(ctx.insert(std::make_unique<Note>(QString::number(i))));
        // The base time is 1,000 seconds, so notes 0, 2 and 4 get an even second and notes 1 and 3
        // the odd second 1,001.
        notes.back()->setUpdatedAt(t.addSecs(i % 2)); // 0,1,0,1,0
    }
    ASSERT_TRUE(ctx.save());
    // Left unsaved, as is the insert after it, so that the fetches have to combine stored and
    // pending state.
    ctx.deleteRecord(notes[2]);
    Note* fresh = ctx.insert(std::make_unique<Note>(QStringLiteral("fresh")));
    fresh->setUpdatedAt(t.addSecs(1));

    const auto byUpdated = ctx.fetch<Note>({}, [](const Note& a, const Note& b) { return a.updatedAt() < b.updatedAt(); });
    // Notes with equal times keep the order in which they were inserted: 0 and 4 at 1,000 seconds,
    // then 1, 3 and the new note at 1,001.
    EXPECT_EQ(byUpdated, (std::vector<Note*> { notes[0], notes[4], notes[1], notes[3], fresh }));
    const auto odd = ctx.fetch<Note>([](const Note& n) { return n.updatedAt().toSecsSinceEpoch() % 2 == 1; });
    EXPECT_EQ(odd, (std::vector<Note*> { notes[1], notes[3], fresh }));
    // Five notes, less the deleted one, plus the new one.
    EXPECT_EQ(ctx.fetchCount<Note>(), 5);
}

TEST_F(ModelContextFileTest, SignalsNameTheChangedRecordAndProperties)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("n")));
    ASSERT_TRUE(ctx.save());

    QSignalSpy changed(&ctx, &ModelContext::recordChanged);
    QSignalSpy inserted(&ctx, &ModelContext::recordInserted);
    note->setStarred(true);
    // Inserting a chunk that already names its note also changes that note's list. Hence one
    // signal for the insert and one for the note, and no change signal for the chunk itself.
    Chunk* chunk = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("c"), 0, 1, note));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).value<Record*>(), chunk);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<Record*>(), note);
    EXPECT_EQ(changed.at(0).at(1).toStringList(), QStringList { QStringLiteral("starred") });
    EXPECT_EQ(changed.at(1).at(0).value<Record*>(), note);
    EXPECT_EQ(changed.at(1).at(1).toStringList(), QStringList { QStringLiteral("chunks") });

    QSignalSpy saved(&ctx, &ModelContext::didSave);
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(ModelContextFileTest, UnsavedChangesAreSavedAfterAQuietPeriod)
{
    auto& ctx = context();
    ctx.setAutosaveDelay(20);
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("n")));
    note->setPinned(true);
    // The changes were made before the spy, but the autosave cannot run until wait() turns the
    // event loop, so the signal is not missed.
    QSignalSpy saved(&ctx, &ModelContext::didSave);
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_EQ(StoreFileReader(path).count(QStringLiteral("Note"), QStringLiteral("pinned = 1")), 1);
}

TEST_F(ModelContextFileTest, NewRecordsLinkToTargetsInTheContextOnly)
{
    auto& ctx = context();
    Note* stored = ctx.insert(std::make_unique<Note>(QStringLiteral("stored")));
    // Lives on the stack and is never handed to the context, so a record of the context must not
    // keep a link to it.
    Note outside(QStringLiteral("never inserted"));
    Chunk* linked = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("a"), 0, 1, stored));
    Chunk* orphan = ctx.insert(std::make_unique<Chunk>(0, QStringLiteral("b"), 0, 1, &outside));
    EXPECT_EQ(linked->note(), stored);
    // The insert goes through, but the link to the outside note is dropped, and the outside note's
    // list does not show the chunk either.
    EXPECT_EQ(orphan->note(), nullptr);
    EXPECT_TRUE(outside.chunks().empty());
    // A refused link returns false and leaves the old one in place.
    EXPECT_FALSE(linked->setNote(&outside));
    EXPECT_EQ(linked->note(), stored);
    // The chunk without a note can be stored, so dropping the link leaves the context in a state
    // that can be saved.
    ASSERT_TRUE(ctx.save());
}

// ---- a cycle that arrives from outside ---------------------------------------------------------

TEST_F(ModelContextFileTest, TreeWalksEndOnAParentCycleFromAHandEditedStore)
{
    Note* a = context().insert(std::make_unique<Note>(QStringLiteral("a")));
    Note* b = context().insert(std::make_unique<Note>(QStringLiteral("b")));
    Note* c = context().insert(std::make_unique<Note>(QStringLiteral("c")));
    ASSERT_TRUE(context().save());
    // The keys are read now, because the records cannot be used once the container has been reset.
    const qint64 keyA = a->storeKey(), keyB = b->storeKey();
    // Closes the store before its rows are edited, so the cycle is first met while loading.
    container.reset();
    {
        StoreFileReader file(path);
        // Makes the two notes each other's parent, written straight to the rows, so the checks
        // made by the records' own setters do not apply. The third note stays outside the cycle.
        file.run(QStringLiteral("UPDATE Note SET parentNote = ? WHERE pk = ?"), { keyB, keyA });
        file.run(QStringLiteral("UPDATE Note SET parentNote = ? WHERE pk = ?"), { keyA, keyB });
    }
    reopen();
    a = noteWithBody(QStringLiteral("a"));
    b = noteWithBody(QStringLiteral("b"));
    c = noteWithBody(QStringLiteral("c"));
    ASSERT_EQ(a->parentNote(), b);
    ASSERT_EQ(b->parentNote(), a);

    // The walk goes from a to b, and from there leads back to a, where it has to stop. Both end up
    // marked.
    a->softDelete();
    EXPECT_TRUE(a->isSoftDeleted());
    EXPECT_TRUE(b->isSoftDeleted());
    EXPECT_FALSE(c->isSoftDeleted());
    EXPECT_FALSE(c->move(c));
    EXPECT_FALSE(a->move(b)) << "b is below a through the cycle";
    EXPECT_TRUE(c->move(a)) << "a note outside the cycle may go under it";
    EXPECT_TRUE(a->move(nullptr)) << "moving to the top level breaks the cycle";
    // Just the link from a to b was cut, so b now hangs below a top-level note.
    EXPECT_EQ(b->parentNote(), a);

    // Takes back the marks and the moves, so the two notes form a cycle again for the deletion
    // that follows.
    context().rollback();
    Note* cycleMember = noteWithBody(QStringLiteral("a"));
    context().deleteRecord(cycleMember);
    // Deleting one member takes the other through the cycle, and only the note outside it remains.
    EXPECT_EQ(context().fetchCount<Note>(), 1);
    // The save has to cope with rows that refer to each other, where neither is a leaf that could
    // simply go first.
    ASSERT_TRUE(context().save());
    EXPECT_EQ(StoreFileReader(path).count(QStringLiteral("Note")), 1);
}

} // namespace
} // namespace pellora
