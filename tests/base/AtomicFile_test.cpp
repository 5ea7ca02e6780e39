/*
 * Checks that a file is replaced as a whole or not at all, and that an unreadable one is moved
 * aside instead of overwritten. A write reports its outcome in a result holding a flag and a
 * sentence for the user, and the tests compare that sentence word for word. After a failure they
 * also read the old file back and list the folder, since a leftover temporary file would be a
 * fault as well. Size limits and a tiny mounted file system bring about failures that ordinary
 * folders do not give.
 */
#include "base/AtomicFile.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using pellora::AtomicWriteResult;
using pellora::FileAccess;
using pellora::keepAsideCorruptFile;
using pellora::writeFileAtomically;
using pellora::test::modeOf;

namespace {

// An unreadable or missing file yields a marker text, so it cannot be mistaken for an empty file,
// which yields no bytes.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Hidden and system entries are listed too, so a temporary file left under a dotted name would be
// seen.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets up an earlier file without going through the code being tested. The ASSERT macros return
// without a value, so this has to be a void function.
void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(AtomicFile, WritesAndReplacesLeavingOnlyTheFile)
{
    pellora::test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("chat-history.json"));

    AtomicWriteResult result = writeFileAtomically(path, "[1]");
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.errorMessage.isEmpty());
    EXPECT_EQ(contentOf(path), "[1]");

    result = writeFileAtomically(path, "[]");
    EXPECT_TRUE(result);
    EXPECT_EQ(contentOf(path), "[]");

    // Writing nothing is a valid write: the file stays and becomes empty.
    EXPECT_TRUE(writeFileAtomically(path, QByteArray()));
    EXPECT_EQ(contentOf(path), "");
    // After three writes the one name left shows that no temporary file outlived its write.
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"chat-history.json"});
}

TEST(AtomicFile, PermissionsOfNewAndReplacedFiles)
{
    pellora::test::TemporaryFolder folder;
    const QString privatePath = folder.filePath(QStringLiteral("private.json"));
    ASSERT_TRUE(writeFileAtomically(privatePath, "secret", FileAccess::userOnly));
    EXPECT_EQ(modeOf(privatePath), 0600u);

    // A private file replaced over a looser one ends up private too.
    const QString loose = folder.filePath(QStringLiteral("loose.json"));
    writePlain(loose, "old");
    // The mode is set outright, so the starting point does not depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0644), 0);
    ASSERT_TRUE(writeFileAtomically(loose, "new", FileAccess::userOnly));
    EXPECT_EQ(modeOf(loose), 0600u);

    // A standard write keeps the permissions the user gave an existing file.
    const QString shared = folder.filePath(QStringLiteral("export.json"));
    writePlain(shared, "old");
    // 0640 is neither the private 0600 nor the common 0644, so a write that applied one of those
    // instead of the file's own mode would fail here.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(shared, "new"));
    EXPECT_EQ(modeOf(shared), 0640u);
}

TEST(AtomicFile, FailuresNameTheFileAndCreateNothing)
{
    pellora::test::TemporaryFolder folder;
    const QString missingFolder = folder.filePath(QStringLiteral("gone/chat-history.json"));
    // The missing folder is not created on the way, and the sentence names the file alone, without
    // its path.
    AtomicWriteResult result = writeFileAtomically(missingFolder, "[]");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorMessage,
              QStringLiteral("“chat-history.json” couldn’t be saved because its folder doesn’t exist."));

    const QString aFolder = folder.filePath(QStringLiteral("notes"));
    ASSERT_TRUE(QDir().mkdir(aFolder));
    result = writeFileAtomically(aFolder, "[]");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.errorMessage, QStringLiteral("“notes” couldn’t be saved because a folder has that name."));

    // The one entry is the folder made above: there is no "gone" and no temporary file.
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"notes"});
    EXPECT_TRUE(entriesOf(aFolder).isEmpty());
}

TEST(AtomicFile, AWriteCutShortKeepsThePreviousFile)
{
    pellora::test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("archive.json"));
    ASSERT_TRUE(writeFileAtomically(path, "previous"));

    AtomicWriteResult result;
    {
        // 65536 bytes run past the limit of 4096, so the write breaks off midway rather than at
        // opening. The limit ends with this block, before the results are checked and the folder
        // is listed.
        pellora::test::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        result = writeFileAtomically(path, QByteArray(64 * 1024, 'x'));
    }

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorMessage, QStringLiteral("“archive.json” is too large to be saved."));
    EXPECT_EQ(contentOf(path), "previous");
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"archive.json"});
}

TEST(AtomicFile, AFullDiskIsReportedAsSuchAndKeepsThePreviousFile)
{
    pellora::test::TemporaryFolder folder;
    const QString mountPoint = folder.path();
    const QString path = mountPoint + QStringLiteral("/chat-history.json");
    // A tiny file system of its own, mounted in a mount namespace private to one thread so
    // nothing else sees it and it disappears with the thread. Needs the right to mount.
    bool mounted = false;
    // Everything is gathered in these variables while the worker runs, because the mounted files
    // vanish with its thread and cannot be read after the join.
    AtomicWriteResult first;
    AtomicWriteResult tooBig;
    QByteArray afterwards;
    QStringList entries;
    std::thread worker([&] {
        // The order matters: the thread first gets a mount table of its own, then all mounts in it
        // are made private, and only then is the small file system mounted. Without the middle
        // step the new mount could spread back to the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0) {
            return;
        }
        mounted = true;
        first = writeFileAtomically(path, "[]");
        // 1 MiB cannot fit into 64 KiB, while the two bytes written before have to survive the
        // attempt.
        tooBig = writeFileAtomically(path, QByteArray(1024 * 1024, 'x'));
        afterwards = contentOf(path);
        entries = entriesOf(mountPoint);
    });
    // After the join the worker's writes are visible here, so plain variables do without a lock.
    worker.join();
    if (!mounted)
        GTEST_SKIP() << "this machine does not allow mounting a small file system";

    EXPECT_TRUE(first.ok);
    EXPECT_FALSE(tooBig.ok);
    EXPECT_EQ(tooBig.errorMessage, QStringLiteral("There isn’t enough free disk space to save “chat-history.json”."));
    EXPECT_EQ(afterwards, "[]");
    EXPECT_EQ(entries, QStringList{"chat-history.json"});
}

TEST(AtomicFile, FailureSentences)
{
    using pellora::detail::describeWriteFailure;
    const QString name = QStringLiteral("notes.json");
    // A known error number picks its own sentence. EIO has none, so its description is put after
    // the colon, and with neither number nor description the bare sentence remains.
    const struct {
        int error;
        QString description;
        QString expected;
    } cases[] = {
        {ENOSPC, {}, QStringLiteral("There isn’t enough free disk space to save “notes.json”.")},
        {EDQUOT, {}, QStringLiteral("There isn’t enough free disk space to save “notes.json”.")},
        // errno already overwritten, only the recorded description tells.
        {0, qt_error_string(ENOSPC), QStringLiteral("There isn’t enough free disk space to save “notes.json”.")},
        {EACCES, {}, QStringLiteral("You don’t have permission to save “notes.json” in its folder.")},
        {EROFS, {}, QStringLiteral("“notes.json” couldn’t be saved because its disk is read-only.")},
        {EIO, QStringLiteral("Input/output error."), QStringLiteral("“notes.json” couldn’t be saved: Input/output error.")},
        {0, {}, QStringLiteral("“notes.json” couldn’t be saved.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeWriteFailure(name, c.error, c.description), c.expected) << c.error;
}

TEST(AtomicFile, CorruptFilesAreKeptAsideWithoutReplacingEarlierOnes)
{
    pellora::test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("chat-history.json"));
    // A fixed time in UTC makes the names predictable: 14:05:07 becomes 140507 at the end.
    const QDateTime when(QDate(2025, 3, 9), QTime(14, 5, 7), QTimeZone::utc());

    writePlain(path, "{broken");
    const QString first = keepAsideCorruptFile(path, QStringLiteral("not JSON"), when);
    EXPECT_EQ(first, folder.filePath(QStringLiteral("chat-history.json.corrupt-20250309-140507")));
    // The bad file is moved, not copied, which frees its name for a new one.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(contentOf(first), "{broken");

    // A second bad file in the same second, and a name already taken by something else.
    writePlain(folder.filePath(QStringLiteral("chat-history.json.corrupt-20250309-140507-2")), "someone else's");
    writePlain(path, "[[[");
    // Both the plain name and the one ending in -2 are taken by now, so the number goes on to 3.
    // It depends on which names exist, not on how many files were kept before.
    const QString second = keepAsideCorruptFile(path, QStringLiteral("not JSON"), when);
    EXPECT_EQ(second, folder.filePath(QStringLiteral("chat-history.json.corrupt-20250309-140507-3")));
    EXPECT_EQ(contentOf(first), "{broken");
    EXPECT_EQ(contentOf(second), "[[[");
    EXPECT_EQ(contentOf(folder.filePath(QStringLiteral("chat-history.json.corrupt-20250309-140507-2"))),
              "someone else's");

    // The call before this one moved the file away, so there is nothing left to keep, and the
    // empty string says so.
    EXPECT_EQ(keepAsideCorruptFile(path, QStringLiteral("already gone"), when), QString());
}
