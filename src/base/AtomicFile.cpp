#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

namespace pellora {

namespace {

AtomicWriteResult failure(const QString& fileName, int systemError, const QString& systemDescription)
{
    return {false, detail::describeWriteFailure(fileName, systemError, systemDescription)};
}

bool isDiskFull(int systemError, const QString& systemDescription)
{
    // The error number is the reliable sign; the description is what QSaveFile keeps when a
    // later call has already overwritten errno.
    return systemError == ENOSPC || systemError == EDQUOT
        || (!systemDescription.isEmpty()
            && (systemDescription == qt_error_string(ENOSPC) || systemDescription == qt_error_string(EDQUOT)));
}

} // namespace

QString detail::describeWriteFailure(const QString& fileName, int systemError, const QString& systemDescription)
{
    if (isDiskFull(systemError, systemDescription))
        return QStringLiteral("There isn’t enough free disk space to save “%1”.").arg(fileName);
    switch (systemError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("You don’t have permission to save “%1” in its folder.").arg(fileName);
    case EROFS:
        return QStringLiteral("“%1” couldn’t be saved because its disk is read-only.").arg(fileName);
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("“%1” couldn’t be saved because its folder doesn’t exist.").arg(fileName);
    case EISDIR:
        return QStringLiteral("“%1” couldn’t be saved because a folder has that name.").arg(fileName);
    case EFBIG:
        return QStringLiteral("“%1” is too large to be saved.").arg(fileName);
    default:
        break;
    }
    QString reason = systemDescription.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (reason.isEmpty())
        return QStringLiteral("“%1” couldn’t be saved.").arg(fileName);
    return QStringLiteral("“%1” couldn’t be saved: %2.").arg(fileName, reason);
}

AtomicWriteResult writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    const QFileInfo target(path);
    const QString fileName = target.fileName();
    if (fileName.isEmpty() || target.isDir())
        return failure(fileName.isEmpty() ? path : fileName, EISDIR, {});
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return failure(fileName, ENOENT, {});

    QSaveFile file(path);
    // Never fall back to writing the file in place: a half-written file is worse than none.
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failure(fileName, errno, file.errorString());
    // Before the first byte, so private content is never readable by others, not even briefly.
    if (access == FileAccess::userOnly && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        const int error = errno;
        file.cancelWriting();
        return failure(fileName, error, file.errorString());
    }

    errno = 0;
    const bool written = file.write(bytes) == bytes.size();
    int error = errno;
    if (written) {
        errno = 0;
        if (file.commit())
            return {true, {}};
        error = errno;
    }
    const QString description = file.errorString();
    file.cancelWriting();
    // Buffered writes may report their failure without the reason; a full disk is still the
    // most useful thing to tell the user when it is the cause.
    if (error == 0 || error == EIO) {
        const QStorageInfo storage(folder);
        if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < bytes.size())
            error = ENOSPC;
    }
    return failure(fileName, error, description);
}

QString keepAsideCorruptFile(const QString& path, const QString& reason, const QDateTime& now)
{
    const QFileInfo original(path);
    if (!original.exists() && !original.isSymLink())
        return {};
    const QString base = original.absoluteFilePath() + QStringLiteral(".corrupt-")
        + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));

    // QFile::rename refuses an existing destination, so a name taken meanwhile by someone else
    // is skipped rather than overwritten.
    constexpr int attempts = 1000;
    for (int n = 1; n <= attempts; ++n) {
        const QString candidate = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        const QFileInfo existing(candidate);
        if (existing.exists() || existing.isSymLink())
            continue;
        QFile file(path);
        if (file.rename(candidate)) {
            qWarning("Kept aside %s as %s: %s", qPrintable(original.fileName()), qPrintable(candidate),
                     qPrintable(reason));
            return candidate;
        }
        const QFileInfo after(candidate);
        if (!after.exists() && !after.isSymLink()) {
            qWarning("Could not keep aside %s (%s): %s", qPrintable(path), qPrintable(reason),
                     qPrintable(file.errorString()));
            return {};
        }
    }
    qWarning("Could not keep aside %s: every name is taken", qPrintable(path));
    return {};
}

} // namespace pellora
