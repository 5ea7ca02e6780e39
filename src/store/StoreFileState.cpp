/*
 * Answers questions about a store path and the SQLite files beside it through the file system
 * alone; the one read of contents is the 16-byte header check. The names of those files come from
 * appending a suffix to the store's path. makePrivate changes modes, and holdsNothing moves or
 * removes leftover files, so it must not run while a connection has the store open.
 */
#include "store/StoreFileState.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

std::optional<StoreFileIdentity> fileIdentity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return StoreFileIdentity { status.st_dev, status.st_ino };
}

std::optional<StoreFileStanding> fileStanding(const QString& path)
{
    // 2 s and 5 ns become 2000000005, so times compare as plain integers.
    const auto nanoseconds = [](const timespec& time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    StoreFileStanding standing { { status.st_dev, status.st_ino }, qint64(status.st_size), nanoseconds(status.st_mtim),
                                 nanoseconds(status.st_ctim) };
    struct stat log {};
    // A missing log is no failure: logSize stays -1, so a log that appears later, even an empty
    // one, makes the standing differ.
    if (::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &log) == 0) {
        standing.logSize = qint64(log.st_size);
        standing.logModifiedNs = nanoseconds(log.st_mtim);
    }
    return standing;
}

bool isNothingAt(const QString& path)
{
    struct stat status {};
    // lstat does not follow a link, so a dangling one counts as something. Other errors, such as
    // EACCES, prove nothing and give false.
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

std::optional<QString> headerProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, file.errorString());
    // The length is given because the signature ends in a NUL, which a plain C string would lose.
    // An empty or shorter file yields fewer bytes and so fails the comparison.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (file.read(magic.size()) != magic)
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.").arg(path);
    return std::nullopt;
}

void makePrivate(const QString& path)
{
    for (const char* suffix : { "", "-journal", "-wal", "-shm" })
        QFile::setPermissions(path + QLatin1String(suffix), QFile::ReadOwner | QFile::WriteOwner);
}

bool journalRefusesWrites(const QString& path)
{
    for (const char* suffix : { "-wal", "-shm" })
        if (::faccessat(AT_FDCWD, QFile::encodeName(path + QLatin1String(suffix)).constData(), W_OK, AT_EACCESS) != 0
            && errno != ENOENT)
            return true;
    return false;
}

std::optional<QString> whyNotWritable(const QString& path)
{
    const auto refuses = [](const QString& file, int mode) {
        // Asks for the effective user, as an open would. A missing file refuses nothing, and the
        // callers read errno right after to tell EROFS from a plain refusal.
        return ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), mode, AT_EACCESS) != 0 && errno != ENOENT;
    };
    const auto onReadOnlyDisk = [](const QString& file) {
        return QStringLiteral("“%1” is on a disk that can only be read").arg(file);
    };
    if (refuses(path, W_OK))
        return errno == EROFS ? onReadOnlyDisk(path) : QStringLiteral("you can’t write to the file “%1”").arg(path);
    const QString folder = QFileInfo(path).absolutePath();
    for (const char* suffix : { "-wal", "-shm" })
        if (refuses(path + QLatin1String(suffix), R_OK | W_OK))
            return QStringLiteral("you can’t write to the file “%1” beside it").arg(path + QLatin1String(suffix));
    // SQLite makes its journal and index beside the store when they are missing.
    const bool journalsThere = QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo::exists(path + QStringLiteral("-shm"));
    // Making a file in a folder takes both write and search permission; with both files already
    // there, the folder is not asked about.
    if (!journalsThere && refuses(folder, W_OK | X_OK))
        return errno == EROFS ? onReadOnlyDisk(folder)
                              : QStringLiteral("you can’t write to the folder “%1”").arg(folder);
    return std::nullopt;
}

bool holdsNothing(const QString& path)
{
    const qint64 size = sizeOf(path);
    if (size > 0)
        return false;
    const QString wal = path + QStringLiteral("-wal");
    if (size == 0 && sizeOf(wal) > 0)
        return false; // a store whose pages are all still in its WAL: let SQLite read it
    for (const QString& journal : { wal, path + QStringLiteral("-journal") }) {
        // With no store file (-1), either journal may hold bytes and is kept aside; with an empty
        // one (0), only -journal can, as a filled -wal returned above.
        if (sizeOf(journal) > 0)
            keepAsideCorruptFile(journal, QStringLiteral("a journal with no notes store beside it"));
        else
            QFile::remove(journal);
    }
    QFile::remove(path + QStringLiteral("-shm"));
    if (size == 0)
        QFile::remove(path);
    return true;
}

} // namespace pellora
