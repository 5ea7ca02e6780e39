// A store must open after any crash: a start killed while the store is made, a writer killed
// inside a transaction. Crashes are real: child processes of this test executable are killed
// or end without closing their database.
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "support/TestChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pellora {
namespace {

// These carry the parent's instructions to a child process. The child tests live in the same
// executable as the others and skip unless their variable is set, so an ordinary run neither
// crashes nor loops in them.
constexpr char crashPathVariable[] = "PELLORA_STORE_CRASH_PATH";
constexpr char crashTableVariable[] = "PELLORA_STORE_CRASH_TABLE";
constexpr char makerFolderVariable[] = "PELLORA_STORE_MAKER_FOLDER";

QStringList filesBeside(const QString& path)
{
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

// ---- children ------------------------------------------------------------------------------

// Begins a rollback-journal transaction that empties a table and adds many pages, so that
// SQLite writes into the file itself, then ends the process without closing the database: what
// a writer killed mid-save leaves behind (a hot journal).
TEST(StoreCrashChild, DiesInsideARollbackJournalTransaction)
{
    if (!qEnvironmentVariableIsSet(crashPathVariable))
        GTEST_SKIP() << "runs only as the child of StoreRecoveryTest";
    auto db = test::openRawConnection(qEnvironmentVariable(crashPathVariable));
    ASSERT_TRUE(db);
    const QString table = qEnvironmentVariable(crashTableVariable);
    // About 1.2 MB of rows (400 of 3,000 bytes) can't stay in a cache of two pages, so SQLite has
    // to write changed pages into the file before any commit, after putting the old ones in the
    // journal. No COMMIT follows: the file is left half changed and only the journal can restore
    // it. The journal mode is set first because it can't change inside a transaction.
    ASSERT_TRUE(db->executeScript(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN IMMEDIATE; "
                                                 "CREATE TABLE filler (data BLOB); "
                                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                                 "INSERT INTO filler SELECT randomblob(3000) FROM n; DELETE FROM \"%1\";")
                                      .arg(table)));
    // _Exit flushes nothing, so messages still in the buffers would be lost to the parent.
    std::fflush(nullptr);
    // Skips destructors, so db is never closed and doesn't roll back; the journal stays on disk. A
    // status of 0 tells the parent that the script ran.
    std::_Exit(0);
}

// Makes stores, one after another, in <folder>/<n>/default.store until it is killed.
TEST(StoreCrashChild, MakesStoresUntilKilled)
{
    if (!qEnvironmentVariableIsSet(makerFolderVariable))
        GTEST_SKIP() << "runs only as the child of StoreRecoveryTest";
    const QString folder = qEnvironmentVariable(makerFolderVariable);
    std::fputs("ready\n", stdout);
    // Output to a pipe is held back in blocks; the flush sends the line at once to the parent,
    // which waits for output before it times its kill.
    std::fflush(stdout);
    // Each store gets its own folder, one note and one save, so a store found later holds one note
    // or none. The container closes at the end of each round.
    for (int n = 0; n < 100000; ++n) {
        auto result = test::openFileStore(QDir(folder).filePath(QStringLiteral("%1/default.store").arg(n)));
        ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
        result.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("made")));
        ASSERT_TRUE(result.container->mainContext().save());
    }
}

// ---- tests ---------------------------------------------------------------------------------

void makeStoreWithNote(const QString& path, const QString& body)
{
    auto made = test::openFileStore(path);
    ASSERT_TRUE(made.isOpen());
    made.container->mainContext().insert(std::make_unique<Note>(body));
    ASSERT_TRUE(made.container->mainContext().save());
}

// Leaves a hot journal beside `path` by crashing a child inside a transaction on `table`.
void crashWriterInside(const QString& path, const QString& table)
{
    const auto child = test::startTestChild(QStringLiteral("StoreCrashChild.DiesInsideARollbackJournalTransaction"),
                                            { { QString::fromLatin1(crashPathVariable), path },
                                              { QString::fromLatin1(crashTableVariable), table } });
    ASSERT_TRUE(child->waitForFinished(60000));
    ASSERT_EQ(child->exitCode(), 0) << child->readAll().constData();
    // A child that skipped its test also ends with 0, so the journal's size is what proves that
    // the transaction was cut short.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-journal")).size(), 0) << "the child left no journal";
}

TEST(StoreRecoveryTest, AStoreWhoseWriterDiedMidTransactionOpensWithItsCommittedNotes)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    makeStoreWithNote(path, QStringLiteral("committed"));
    ASSERT_TRUE(test::openRawConnection(path)->execute(QStringLiteral("PRAGMA journal_mode = DELETE")));
    crashWriterInside(path, QStringLiteral("Note"));

    // The child had deleted every row of Note and added the table filler without committing.
    // Opening has to play the journal back, which restores the one note.
    auto result = test::openFileStore(path);
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    auto& context = result.container->mainContext();
    const auto notes = context.fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front()->bodyText(), QStringLiteral("committed"));
    // The store is usable again: a save reaches the file.
    context.insert(std::make_unique<Note>(QStringLiteral("after recovery")));
    ASSERT_TRUE(context.save());
    // Closes the store so that the next open reads the file afresh; context must not be used after
    // this.
    result = {};
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    EXPECT_EQ(reopened.container->mainContext().fetchCount<Note>(), 2);
}

TEST(StoreRecoveryTest, AForeignFileThatNeedsRecoveryIsRefusedUnchanged)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    {
        auto db = test::openRawConnection(path);
        ASSERT_TRUE(db->executeScript(QStringLiteral("PRAGMA journal_mode = DELETE; CREATE TABLE contacts (name TEXT); "
                                                     "INSERT INTO contacts VALUES ('Ada');")));
    }
    crashWriterInside(path, QStringLiteral("contacts"));
    // The state to keep is the one after the crash, journal included. An ordinary read through
    // SQLite would play the journal back and delete it, changing what is on disk, so the file has
    // to be recognized as foreign without that.
    const QStringList filesBefore = filesBeside(path);
    const QByteArray storeBefore = test::fileDigest(path);
    const QByteArray journalBefore = test::fileDigest(path + QStringLiteral("-journal"));

    auto result = test::openFileStore(path);
    EXPECT_FALSE(result.isOpen());
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->message.contains(QStringLiteral("isn’t a Pellora AI notes store"))) << result.error->message.toStdString();
    EXPECT_EQ(test::fileDigest(path), storeBefore);
    EXPECT_EQ(test::fileDigest(path + QStringLiteral("-journal")), journalBefore);
    EXPECT_EQ(filesBeside(path), filesBefore);
}

TEST(StoreRecoveryTest, StartsKilledWhileMakingTheStoreNeverLeaveAnUnopenableStore)
{
    test::TemporaryFolder root;
    // The seed fixes the delays, each from 0 to 11,999 microseconds; where a kill lands still
    // depends on the machine's speed.
    QRandomGenerator random(20261216);
    constexpr int kills = 150;
    for (int round = 0; round < kills; ++round) {
        const QString folder = root.filePath(QString::number(round));
        const auto child = test::startTestChild(QStringLiteral("StoreCrashChild.MakesStoresUntilKilled"),
                                                { { QString::fromLatin1(makerFolderVariable), folder } });
        ASSERT_TRUE(child->waitForReadyRead(60000));
        // Most kills land inside the making of the first or second store.
        QThread::usleep(random.bounded(12000));
        ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
        ASSERT_TRUE(child->waitForFinished(60000));
    }
    int stores = 0;
    for (int round = 0; round < kills; ++round) {
        const QDir folder(root.filePath(QString::number(round)));
        // A child killed before it made a folder adds nothing. A folder without a store file
        // counts too: opening it then makes a new store, which must work as well.
        for (const QString& n : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = folder.filePath(n + QStringLiteral("/default.store"));
            auto result = test::openFileStore(path);
            ASSERT_TRUE(result.isOpen()) << path.toStdString() << ": " << result.error->message.toStdString();
            // A store whose maker was killed before the save holds no note; after the save it
            // holds one.
            EXPECT_LE(result.container->mainContext().fetchCount<Note>(), 1);
            ++stores;
        }
    }
    EXPECT_GT(stores, 0) << "no kill came late enough to start a store";
}

TEST(StoreRecoveryTest, ANewStoreLeavesNoDraftAndAnAbandonedDraftIsCleared)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    const QString abandoned = path + QStringLiteral(".draft-AbCdEf");
    {
        QFile draft(abandoned);
        ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
        draft.write("half a store");
        // Written out before the time is set: bytes still buffered would reach the file at close
        // and make it look new again.
        draft.flush();
        ASSERT_TRUE(draft.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    auto result = test::openFileStore(path);
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    // The store is still open, so its -shm and -wal belong here. The full list also shows that the
    // new store's own draft is gone.
    EXPECT_EQ(filesBeside(path), (QStringList { QStringLiteral("default.store"), QStringLiteral("default.store-shm"),
                                                QStringLiteral("default.store-wal") }));
}

// What a cut-short creation left beside the store goes at the next start, however young it is
// and whether or not the store was made since; a draft another start is still making stays.
TEST(StoreRecoveryTest, DraftsOfACutShortCreationAreRemovedAtStart)
{
    struct Case {
        const char* name;
        bool storeMadeSince;
        bool stillBeingMade;
    };
    for (const Case& c : { Case { "a fresh draft and no store yet", false, false },
                           Case { "a draft beside a store made since", true, false },
                           Case { "a draft another start is making", true, true } }) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        const QString path = folder.filePath(QStringLiteral("default.store"));
        if (c.storeMadeSince) {
            ASSERT_TRUE(test::openFileStore(path).isOpen());
        }
        const QString draft = path + QStringLiteral(".draft-Xy12Ab");
        for (const QString& file : { draft, draft + QStringLiteral("-journal") }) {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            made.write("half a store");
        }
        // The maker's hold on its draft, as a start that is still running keeps it.
        const int maker = ::open(QFile::encodeName(draft).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(maker, 0);
        // Every case keeps the draft open, but only the last one locks it, so it is the lock and
        // not an open descriptor that saves a draft. A flock lock belongs to the open file
        // description, so another open of the draft conflicts with this one even within the same
        // process.
        if (c.stillBeingMade) {
            ASSERT_EQ(::flock(maker, LOCK_EX | LOCK_NB), 0);
        }

        auto result = test::openFileStore(path);
        ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
        // The draft and its journal share one fate: both stay under the lock, else both go, and
        // the store opens in every case.
        EXPECT_EQ(QFileInfo::exists(draft), c.stillBeingMade);
        EXPECT_EQ(QFileInfo::exists(draft + QStringLiteral("-journal")), c.stillBeingMade);
        ::close(maker);
    }
}

TEST(StoreRecoveryTest, JournalsOfAStoreThatIsGoneAreKeptAsideNotApplied)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    {
        // The folder has a journal but no store, so its bytes belong to no database that is still
        // there. Opening has to make a new store without letting SQLite take this journal for the
        // new file's own.
        QFile stale(path + QStringLiteral("-journal"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(4096, '\x17'));
    }
    auto result = test::openFileStore(path);
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    // Moved, not deleted: exactly one file keeps the journal under its new name.
    EXPECT_EQ(QDir(folder.path()).entryList({ QStringLiteral("default.store-journal.corrupt-*") }, QDir::Files).size(), 1);
}

TEST(StoreRecoveryTest, TriggersAndViewsPlantedInTheFileNeverRun)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    makeStoreWithNote(path, QStringLiteral("first"));
    {
        auto db = test::openRawConnection(path);
        SqliteConnection::Error error;
        // Each trigger would show in its own way: logUpdates adds a row to planted, wipeOnUpdate
        // deletes the notes, refuseInserts makes the save fail.
        ASSERT_TRUE(db->executeScript(QStringLiteral(
                        "CREATE TABLE planted (what TEXT);"
                        "CREATE TRIGGER logUpdates AFTER UPDATE ON Note BEGIN INSERT INTO planted VALUES ('update'); END;"
                        "CREATE TRIGGER wipeOnUpdate BEFORE UPDATE ON Note BEGIN DELETE FROM Note; END;"
                        "CREATE TRIGGER refuseInserts BEFORE INSERT ON Note BEGIN SELECT RAISE(ABORT, 'planted'); END;"
                        "CREATE VIEW notesView AS SELECT * FROM Note;"),
                    &error))
            << error.message.toStdString();
        // The raw connection refuses to read a view as well, though creating one is allowed.
        EXPECT_FALSE(db->query(QStringLiteral("SELECT count(*) FROM notesView"), {}, {}, &error));
    }

    auto result = test::openFileStore(path);
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    auto& context = result.container->mainContext();
    // One edit and one insert in the same save would set off all three triggers.
    context.fetch<Note>().front()->setBodyText(QStringLiteral("first, edited"));
    context.insert(std::make_unique<Note>(QStringLiteral("second")));
    ASSERT_TRUE(context.save());
    result = {};

    auto db = test::openRawConnection(path);
    QStringList bodies;
    ASSERT_TRUE(db->query(QStringLiteral("SELECT bodyText FROM Note ORDER BY pk"), {}, [&bodies](const SqliteRow& row) {
        bodies << row.text(0);
        return true;
    }));
    EXPECT_EQ(bodies, (QStringList { QStringLiteral("first, edited"), QStringLiteral("second") }));
    // Starts at -1 so that a query giving no row can't pass for a count of zero.
    qint64 planted = -1;
    ASSERT_TRUE(db->query(QStringLiteral("SELECT count(*) FROM planted"), {}, [&planted](const SqliteRow& row) {
        planted = row.integer(0);
        return false;
    }));
    EXPECT_EQ(planted, 0);
}

} // namespace
} // namespace pellora
