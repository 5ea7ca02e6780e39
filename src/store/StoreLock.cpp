#include "store/StoreLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pellora {
namespace {

// A note longer than this is not ours: read no more.
constexpr qint64 holderNoteLimit = 512;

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
            *error = StoreError(heldElsewhereSentence(), StoreFailure::busy);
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

} // namespace pellora
