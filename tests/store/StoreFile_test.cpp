/*
 * Checks what opening a store does to the file on disk, from making a new one to refusing one it
 * can't use. The tests save through a container's main context, then look at the result from
 * outside: permissions and digests, or a raw connection that reads the tables directly. The
 * refused cases are data for one parameterized test, which builds a file, tries to open it and
 * compares its bytes before and after. Stores to be altered are first made and closed, because the
 * raw connection needs the file to itself.
 */
#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace pellora {
namespace {

// The callback returns false after the first row to end the query there. A failed query is
// recorded without ending the test, and a query that finds no row gives back a null string, which
// then fails the caller's comparison with the expected text.
QString firstText(SqliteConnection& db, const QString& sql)
{
    QString value;
    SqliteConnection::Error error;
    EXPECT_TRUE(db.query(sql, {}, [&value](const SqliteRow& row) {
        value = row.text(0);
        return false;
    }, &error)) << error.message.toStdString();
    return value;
}

// Makes missing parent folders and replaces whatever the file held. The file is closed when it
// goes out of scope, so the bytes are there for the next open. A failed ASSERT ends only this
// function: the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(StoreFileTest, NewStoreIsPrivateWalWithForeignKeysAndVersionedSchema)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("data/default.store"));
    auto result = test::openFileStore(path);
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    // The save writes to the log, and result stays in scope to the end of the test: SQLite removes
    // -wal and -shm when the last connection closes, so the checks below need the container still
    // open.
    result.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("n")));
    ASSERT_TRUE(result.container->mainContext().save());

    const auto userOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mask drops the separate flags QFile reports for the current user, so the comparison
    // means exactly mode 0600: read and write for the owner, no execute and nothing for others.
    EXPECT_EQ(QFileInfo(path).permissions() & (userOnlyFile | others | QFile::ExeOwner), userOnlyFile);
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("data"))).permissions() & others, QFile::Permissions());
    for (const char* suffix : { "-wal", "-shm" }) {
        const QFileInfo journal(path + QLatin1String(suffix));
        ASSERT_TRUE(journal.exists()) << suffix;
        EXPECT_EQ(journal.permissions() & others, QFile::Permissions()) << suffix;
    }

    auto db = test::openRawConnection(path);
    EXPECT_EQ(firstText(*db, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(firstText(*db, QStringLiteral("SELECT value FROM StoreMetadata WHERE key = 'schemaVersion'")), QStringLiteral("1.0.0"));
    EXPECT_EQ(firstText(*db, QStringLiteral("SELECT value FROM StoreMetadata WHERE key = 'recordTypes'")),
              QStringLiteral("Note,Chunk,ChunkAnnotation,PhotoAttachment"));
    // The store's own connection enforces the relationships: a chunk of a missing note is refused.
    db->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    SqliteConnection::Error error;
    EXPECT_FALSE(db->execute(QStringLiteral("INSERT INTO Chunk (pk, id, chunkIndex, text, startChar, endChar, createdAt, note) "
                                            "VALUES (99, 'x', 0, '', 0, 0, 0, 12345)"),
                             {}, &error));
}

TEST(StoreFileTest, AnEmptyFileBecomesANewStore)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    writeBytes(path, QByteArray());
    auto result = test::openFileStore(path);
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    EXPECT_EQ(result.container->mainContext().fetchCount<Note>(), 0);
}

// One file that must be refused: make builds it at the given path, and messagePart is a piece of
// the expected error. name also becomes the test's suffix, so it may hold only letters, digits and
// underscores.
struct RefusedCase {
    const char* name;
    std::function<void(const QString& path)> make;
    const char* messagePart;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedStoreTest : public testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedStoreTest, IsNeitherOpenedNorChanged)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    GetParam().make(path);
    const QByteArray before = test::fileDigest(path);
    const auto sizeBefore = QFileInfo(path).size();
    // Guards the comparison below: two empty digests would agree without any file having been
    // read.
    ASSERT_FALSE(before.isEmpty());

    auto result = test::openFileStore(path);
    EXPECT_FALSE(result.isOpen());
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->message.contains(QString::fromUtf8(GetParam().messagePart))) << result.error->message.toStdString();
    EXPECT_TRUE(result.error->message.contains(path)) << result.error->message.toStdString();

    EXPECT_EQ(test::fileDigest(path), before);
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
    // result is still alive here, so side files must have been removed by the refusal itself, not
    // by a later close.
    for (const char* suffix : { "-wal", "-shm", "-journal" })
        EXPECT_FALSE(QFileInfo::exists(path + QLatin1String(suffix))) << suffix;
}

void makeStoreWithVersion(const QString& path, const char* version, bool keepWal = false)
{
    {
        // The block closes the container before the raw connection opens: SQLite refuses to leave
        // WAL mode while another connection has the database open.
        auto made = test::openFileStore(path);
        ASSERT_TRUE(made.isOpen());
        made.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("keep me")));
        ASSERT_TRUE(made.container->mainContext().save());
    }
    auto db = test::openRawConnection(path);
    // Leave the file in rollback-journal mode so that nothing but the main file exists, or in WAL
    // mode, where a read-only look makes -wal and -shm files that a refusal must take away again.
    if (!keepWal) {
        ASSERT_TRUE(db->execute(QStringLiteral("PRAGMA journal_mode = DELETE")));
    }
    const SqlValue value = QString::fromLatin1(version);
    // Only the recorded version changes; the tables stay as this version made them, so a refusal
    // can come from the version alone.
    ASSERT_TRUE(db->execute(QStringLiteral("UPDATE StoreMetadata SET value = ? WHERE key = 'schemaVersion'"), std::span(&value, 1)));
}

// A store of this version whose tables were changed by another program afterwards (`change`).
void makeStoreChangedBy(const QString& path, const char* change)
{
    // 1.0.0 is the version a new store records, so the version check passes and the changed tables
    // decide how the open ends.
    makeStoreWithVersion(path, "1.0.0");
    ASSERT_TRUE(test::openRawConnection(path)->executeScript(QString::fromLatin1(change)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStoreTest,
    testing::Values(
        RefusedCase { "RandomBytes",
                      [](const QString& path) {
                          QByteArray bytes(64 * 1024, Qt::Uninitialized);
                          QRandomGenerator generator(42);
                          generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
                          writeBytes(path, bytes);
                      },
                      "isn’t in the correct format" },
        RefusedCase { "SqliteHeaderThenGarbage",
                      [](const QString& path) {
                          // The length of 16 keeps the zero byte that ends SQLite's header string;
                          // without it the array would stop at 15 characters. With the filler the
                          // file has 8,208 bytes, which start like a database and go on as none.
                          QByteArray bytes("SQLite format 3\0", 16);
                          bytes.append(QByteArray(8192, '\x5a'));
                          writeBytes(path, bytes);
                      },
                      "couldn’t be opened" },
        RefusedCase { "NewerMajorVersion", [](const QString& path) { makeStoreWithVersion(path, "2.0.0"); }, "newer version" },
        RefusedCase { "NewerPatchVersion", [](const QString& path) { makeStoreWithVersion(path, "1.0.1"); }, "newer version" },
        RefusedCase { "NewerVersionInWalMode", [](const QString& path) { makeStoreWithVersion(path, "2.0.0", true); },
                      "newer version" },
        RefusedCase { "UnreadableVersion", [](const QString& path) { makeStoreWithVersion(path, "one"); }, "isn’t readable" },
        RefusedCase { "SomeoneElsesDatabase",
                      [](const QString& path) {
                          // A sound SQLite database with none of the app's tables: the refusal
                          // must come from what it holds, not from its format.
                          auto db = test::openRawConnection(path);
                          ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE contacts (name TEXT)")));
                      },
                      "isn’t a Pellora AI notes store" },
        // Every save would fail on a column the app writes: refused at open, naming what is missing.
        RefusedCase { "NoteTableWithoutATitle",
                      [](const QString& path) { makeStoreChangedBy(path, "ALTER TABLE Note DROP COLUMN title"); },
                      "its table “Note” is missing the column “title”." },
        RefusedCase { "NoteTableWithoutTitleAndPinned",
                      [](const QString& path) {
                          makeStoreChangedBy(path, "ALTER TABLE Note DROP COLUMN title; ALTER TABLE Note DROP COLUMN pinned");
                      },
                      "its table “Note” is missing the columns “title”, “pinned”." },
        RefusedCase { "ChunkTableWithoutItsNote",
                      [](const QString& path) {
                          // The index goes first because SQLite won't drop a column that an index
                          // uses.
                          makeStoreChangedBy(path, "DROP INDEX Chunk_note; ALTER TABLE Chunk DROP COLUMN note");
                      },
                      "its table “Chunk” is missing the column “note”." },
        RefusedCase { "NoRichTextTable",
                      [](const QString& path) { makeStoreChangedBy(path, "DROP TABLE Note_richTextData"); },
                      "missing the table “Note_richTextData”" }),
    [](const testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

// SQLite matches table and column names without regard to ASCII case: a store whose names were
// written in another case takes the app's saves as any other.
TEST(StoreFileTest, NamesInAnotherCaseAreTheSameNames)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    // StoreMetadata takes two steps through a third name, since SQLite refuses to rename a table
    // to a name that differs only in case from its present one. The columns can be renamed
    // directly.
    makeStoreChangedBy(path, "ALTER TABLE Note RENAME COLUMN title TO TITLE; "
                             "ALTER TABLE Chunk RENAME COLUMN startChar TO StartChar; "
                             "ALTER TABLE StoreMetadata RENAME TO storemetadata_; "
                             "ALTER TABLE storemetadata_ RENAME TO STOREMETADATA");
    {
        auto result = test::openFileStore(path);
        ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
        auto& context = result.container->mainContext();
        const auto notes = context.fetch<Note>();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes.front()->bodyText(), QStringLiteral("keep me"));
        notes.front()->setTitle(QStringLiteral("Kept"));
        ASSERT_TRUE(context.save());
    }
    auto db = test::openRawConnection(path);
    EXPECT_EQ(firstText(*db, QStringLiteral("SELECT TITLE FROM Note")), QStringLiteral("Kept"));
}

TEST(StoreFileTest, AStoreInMemoryCreatesNoFile)
{
    test::TemporaryFolder folder;
    // A real path is given along with the in-memory flag, so a store that used the path would
    // leave a file in the folder.
    auto result = ModelContainer::create(appEntities(), StoreConfiguration { true, folder.filePath(QStringLiteral("default.store")) });
    ASSERT_TRUE(result.isOpen());
    auto& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    context.insert(std::make_unique<Note>(QStringLiteral("in memory")));
    ASSERT_TRUE(context.save());
    EXPECT_EQ(context.fetchCount<Note>(), 1);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace pellora
