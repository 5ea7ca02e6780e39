#include "store/StoreLock.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pellora {
namespace {

// A note longer than this is not ours: read no more.
constexpr qint64 holderNoteLimit = 512;
// The system's table of locks, one line per lock; a busy machine's table is read this far only.
constexpr qint64 lockTableLimit = 4 * 1024 * 1024;
// A process's command name is at most 15 bytes; anything longer is not one.
constexpr qint64 programNameLimit = 64;

QString processFile(qint64 process, const char* name)
{
    return QStringLiteral("/proc/%1/%2").arg(process).arg(QLatin1String(name));
}

// The process holding the lock on the file `device`/`inode` by the system's table ("1: FLOCK
// ADVISORY WRITE 4242 fd:01:1234 0 EOF"; a waiting request is marked "->"); 0 when not shown.
qint64 lockingProcess(dev_t device, ino_t inode)
{
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(QString::number(::major(device), 16).rightJustified(2, u'0'),
                                  QString::number(::minor(device), 16).rightJustified(2, u'0'))
                             .arg(quint64(inode));
    const auto lines = table.read(lockTableLimit).split('\n');
    for (const QByteArray& line : lines) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        if (fields.size() < 6 || fields.at(1) == QLatin1String("->") || fields.at(5) != file)
            continue;
        bool ok = false;
        const qint64 process = fields.at(4).toLongLong(&ok);
        return ok && process > 0 ? process : 0;
    }
    return 0;
}

QString programPath(qint64 process)
{
    return QFile::symLinkTarget(processFile(process, "exe"));
}

QString programName(qint64 process)
{
    QFile comm(processFile(process, "comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.read(programNameLimit)).trimmed().left(int(programNameLimit));
}

} // namespace

StoreLock::StoreLock(int descriptor) : m_descriptor(descriptor) {}

StoreLock::~StoreLock()
{
    // Closing the last descriptor of the open file releases the lock.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString StoreLock::lockFilePath(const QString& storePath) { return storePath + QStringLiteral(".lock"); }

QString StoreLock::heldElsewhereSentence()
{
    return QStringLiteral("Your notes are open in another copy of Pellora AI. Quit that copy, then open Pellora AI "
                          "again.");
}

std::unique_ptr<StoreLock> StoreLock::acquire(const QString& storePath, StoreError* error)
{
    const QByteArray path = QFile::encodeName(lockFilePath(storePath));
    int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A folder that cannot be written to still has its lock file from earlier runs: a lock
    // taken through a read-only descriptor holds just as well.
    if (descriptor < 0)
        descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // No lock file at all (a read-only folder new to the app): the store opens unguarded and
    // says itself what it can and cannot do there.
    if (descriptor < 0)
        return std::unique_ptr<StoreLock>(new StoreLock(-1));
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) {
        ::close(descriptor);
        if (error)
            *error = StoreError(heldSentence(holder(storePath)), StoreFailure::busy);
        return nullptr;
    }
    // Any other failure means the file system keeps no locks (some network and FUSE mounts):
    // the store still opens, as it did before there was a lock.
    return std::unique_ptr<StoreLock>(new StoreLock(descriptor));
}

QString StoreLock::holderNote(const QString& storePath)
{
    QFile file(lockFilePath(storePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(holderNoteLimit)).trimmed();
}

void StoreLock::setHolderNote(const QString& note)
{
    if (m_descriptor < 0)
        return;
    const QByteArray bytes = note.left(int(holderNoteLimit) - 1).toUtf8() + '\n';
    if (::ftruncate(m_descriptor, 0) != 0)
        return;
    // The note only saves a later copy a wait: a short write is harmless.
    [[maybe_unused]] const ssize_t written = ::pwrite(m_descriptor, bytes.constData(), size_t(bytes.size()), 0);
}

StoreLock::Holder StoreLock::holder(const QString& storePath)
{
    struct stat status {};
    if (::stat(QFile::encodeName(lockFilePath(storePath)).constData(), &status) != 0)
        return {};
    Holder found;
    found.process = lockingProcess(status.st_dev, status.st_ino);
    if (found.process == 0) {
        found.kind = holderNote(storePath).startsWith(QLatin1String("bus:")) ? Holder::Kind::copyOfTheApp
                                                                             : Holder::Kind::unknown;
        return found;
    }
    // The app runs as one program wherever it was started from; a process whose program cannot
    // be read (another user's) is told by its name.
    const QString ours = programPath(::getpid());
    const QString theirs = programPath(found.process);
    const QString name = programName(found.process);
    const bool same = theirs.isEmpty() ? name == programName(::getpid()) : theirs == ours;
    found.kind = same ? Holder::Kind::copyOfTheApp : Holder::Kind::anotherProgram;
    if (!same)
        found.program = name;
    return found;
}

QString StoreLock::heldSentence(const Holder& holder)
{
    switch (holder.kind) {
    case Holder::Kind::anotherProgram:
        if (!holder.program.isEmpty())
            return QStringLiteral("Your notes are in use by another program, “%1” (process %2). Quit that program, then "
                                  "open Pellora AI again.")
                .arg(holder.program)
                .arg(holder.process);
        return QStringLiteral("Your notes are in use by another program (process %1). Quit that program, then open "
                              "Pellora AI again.")
            .arg(holder.process);
    case Holder::Kind::unknown:
        return QStringLiteral("Your notes are in use by another program or another copy of Pellora AI. Quit it, then "
                              "open Pellora AI again.");
    case Holder::Kind::none:
    case Holder::Kind::copyOfTheApp:
        break;
    }
    return heldElsewhereSentence();
}

} // namespace pellora
