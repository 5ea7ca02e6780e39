#include "store/StoreFileMaker.h"

#include "store/StoreFileState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pellora {

namespace {

constexpr char draftInfix[] = ".draft-";

// The draft a file beside the store belongs to: the draft itself, or a journal of it.
QString draftOf(const QString& name)
{
    for (const QLatin1String suffix : { QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm") })
        if (name.endsWith(suffix))
            return name.chopped(suffix.size());
    return name;
}

bool isBeingMade(const QString& draft)
{
    const int fd = ::open(QFile::encodeName(draft).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool syncFile(const QString& path, QString* problem)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

void syncFolder(const QString& folder)
{
    // Makes the new name durable; a failure here only risks the store being made again.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Placement { Placed, NameTaken, Failed };

// Renames `from` to `to` unless `to` exists: a store another start placed meanwhile is never replaced.
Placement renameWithoutReplacing(const QString& from, const QString& to, QString* problem)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placement::Placed;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return Placement::Placed;
        }
    }
    if (errno == EEXIST)
        return Placement::NameTaken;
    *problem = QString::fromLocal8Bit(std::strerror(errno));
    return Placement::Failed;
}

// The draft of one store file, locked while it lives. The file stays open until the draft is
// placed or discarded: closing a file drops every lock this process holds on it, SQLite's too.
class Draft {
public:
    explicit Draft(const QString& path)
        : m_file(path + QLatin1String(draftInfix) + QStringLiteral("XXXXXX"))
    {
        // User-only from the first byte; SQLite's own journal files take the same mode.
        m_file.setAutoRemove(false);
        if (m_file.open())
            ::flock(m_file.handle(), LOCK_EX | LOCK_NB);
    }

    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_file.errorString(); }
    QString name() const { return m_file.fileName(); }

    void discard() const
    {
        for (const char* suffix : { "", "-journal", "-wal", "-shm" })
            QFile::remove(name() + QLatin1String(suffix));
    }

    // Syncs the draft and renames it to `path`; the draft is discarded unless it was placed.
    Placement place(const QString& path, QString* problem) const
    {
        if (!syncFile(name(), problem)) {
            discard();
            return Placement::Failed;
        }
        const auto placed = renameWithoutReplacing(name(), path, problem);
        if (placed == Placement::Placed)
            syncFolder(QFileInfo(path).absolutePath());
        else
            discard();
        return placed;
    }

    // Syncs the draft and renames it over the file at `path`, as long as that is still
    // `replaced`; the draft is discarded unless it was placed.
    bool replace(const QString& path, const StoreFileIdentity& replaced, QString* problem) const
    {
        if (!syncFile(name(), problem)) {
            discard();
            return false;
        }
        if (fileIdentity(path) != replaced) {
            *problem = QStringLiteral("another file was put there meanwhile");
            discard();
            return false;
        }
        if (::rename(QFile::encodeName(name()).constData(), QFile::encodeName(path).constData()) != 0) {
            *problem = QString::fromLocal8Bit(std::strerror(errno));
            discard();
            return false;
        }
        syncFolder(QFileInfo(path).absolutePath());
        return true;
    }

private:
    QTemporaryFile m_file;
};

// The draft with the copy written into it; a draft that could not be opened or filled is gone,
// with the reason in `problem`.
bool filled(const Draft& draft, const DraftFiller& copy, QString* problem)
{
    if (!draft.isOpen()) {
        *problem = draft.errorString();
        return false;
    }
    if (!copy(draft.name(), problem)) {
        draft.discard();
        return false;
    }
    return true;
}

} // namespace

void removeAbandonedDrafts(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder(info.absolutePath());
    const auto names = folder.entryList({ info.fileName() + QLatin1String(draftInfix) + QLatin1Char('*') },
                                        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (!isBeingMade(folder.filePath(draftOf(name))))
            QFile::remove(folder.filePath(name));
}

QString storeFileNotCreated(const QString& path, const QString& why)
{
    return QStringLiteral("The file “%1” for your notes couldn’t be created (%2).").arg(path, why);
}

StoreFileCreation makeStoreFile(const QString& path, const DraftFiller& fill, QString* problem)
{
    const auto couldNotCreate = [&](const QString& why) {
        *problem = storeFileNotCreated(path, why);
        return StoreFileCreation::Failed;
    };
    const Draft draft(path);
    if (!draft.isOpen())
        return couldNotCreate(draft.errorString());
    if (!fill(draft.name(), problem)) {
        draft.discard();
        return StoreFileCreation::Failed;
    }
    // Closing the only connection checkpoints the WAL into the file and deletes it.
    if (QFileInfo::exists(draft.name() + QStringLiteral("-wal"))) {
        draft.discard();
        return couldNotCreate(QStringLiteral("its journal couldn’t be written into it"));
    }
    QString placeProblem;
    switch (draft.place(path, &placeProblem)) {
    case Placement::Placed:
        return StoreFileCreation::Made;
    case Placement::NameTaken:
        return StoreFileCreation::TakenMeanwhile;
    case Placement::Failed:
        break;
    }
    return couldNotCreate(placeProblem);
}

bool placeStoreCopy(const QString& path, const DraftFiller& copy, QString* problem)
{
    const Draft draft(path);
    if (!filled(draft, copy, problem))
        return false;
    switch (draft.place(path, problem)) {
    case Placement::Placed:
        return true;
    case Placement::NameTaken:
        *problem = QStringLiteral("another file was put there meanwhile");
        break;
    case Placement::Failed:
        break;
    }
    return false;
}

bool replaceWithStoreCopy(const QString& path, const StoreFileIdentity& replaced, const DraftFiller& copy,
                          QString* problem)
{
    const Draft draft(path);
    return filled(draft, copy, problem) && draft.replace(path, replaced, problem);
}

} // namespace pellora
