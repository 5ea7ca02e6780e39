/*
 * Turns the platform's standard locations, or a given path, into absolute paths of folders that
 * exist, making them when needed. The work is done in ensureFolder(), except for the temporary
 * folder, which QTemporaryDir makes. An empty string means there is no usable folder, so callers
 * must test for it before adding a file name.
 */
#include "base/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace pellora {

namespace {

constexpr QFile::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions openToOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QString ensureFolder(const QString& path, bool privateFolder)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QDir(path).absolutePath();
    const QFileInfo info(absolute);
    if (info.exists()) {
        if (!info.isDir()) {
            qWarning("AppPaths: %s is not a folder", qPrintable(absolute));
            return {};
        }
        // Permissions are changed only when a group or other bit is set: 0755 becomes 0700, while
        // 0700 is left alone.
        if (privateFolder && (info.permissions() & openToOthers) && !QFile::setPermissions(absolute, userOnly))
            qWarning("AppPaths: cannot make %s private", qPrintable(absolute));
        return absolute;
    }
    // mkdir makes a single level, so the parents come first, with default permissions; just the
    // last folder is made private.
    const QString parent = QFileInfo(absolute).absolutePath();
    if (!QDir().mkpath(parent)) {
        qWarning("AppPaths: cannot make %s", qPrintable(parent));
        return {};
    }
    // Made with its final permissions, so there is no moment in which others could enter it.
    const bool made = privateFolder ? QDir().mkdir(absolute, userOnly) : QDir().mkdir(absolute);
    // mkdir also fails when another process made the folder since the check above, which is no
    // error as long as a folder is there.
    if (!made && !QFileInfo(absolute).isDir()) {
        qWarning("AppPaths: cannot make %s", qPrintable(absolute));
        return {};
    }
    return absolute;
}

} // namespace

QString AppPaths::documentsDir()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), false);
}

QString AppPaths::applicationDataDir()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), true);
}

QString AppPaths::cachesDir()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), true);
}

QString AppPaths::privateFolder(const QString& path)
{
    return ensureFolder(path, true);
}

QString AppPaths::privateTempDir()
{
    // Static, so one folder serves the whole run: made on the first call and removed with its
    // contents at normal exit. A failed first try is not repeated.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pellora-%1-XXXXXX").arg(::getuid()));
    if (!folder.isValid()) {
        qWarning("AppPaths: cannot make a private temporary folder: %s", qPrintable(folder.errorString()));
        return {};
    }
    // QTemporaryDir makes it 0700 already; say so explicitly rather than rely on it.
    QFile::setPermissions(folder.path(), userOnly);
    return folder.path();
}

} // namespace pellora
