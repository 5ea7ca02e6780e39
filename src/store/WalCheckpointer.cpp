#include "store/WalCheckpointer.h"

#include "base/SerialExecutor.h"
#include "store/SqliteConnection.h"

#include <QLoggingCategory>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcCheckpoint, "pellora.store")

// One thread for the copies of every store's log, made on first use. A copy is short and never
// waits for a lock, so the process's end finishes the one under way and those queued.
SerialExecutor& logCopyThread()
{
    (void)lcCheckpoint(); // made first, so that it outlives the thread whose jobs log to it
    static SerialExecutor thread;
    return thread;
}
} // namespace

WalCheckpointer::WalCheckpointer(QString path, std::function<bool()> isSameFile, Start start)
    : m_path(std::move(path))
    , m_isSameFile(std::move(isSameFile))
    , m_start(std::move(start))
{
    if (!m_start)
        m_start = &WalCheckpointer::startOnItsThread;
}

void WalCheckpointer::startOnItsThread(std::function<void()> job)
{
    logCopyThread().post(std::move(job));
}

bool WalCheckpointer::committed(int walPages)
{
    if (walPages < checkpointPages) {
        m_reachedAt.reset(); // started again from its beginning
        return false;
    }
    if (m_shared->failed.exchange(false))
        return true;
    if (!m_reachedAt)
        m_reachedAt = walPages;
    // Copied here, only what the worker has not copied yet: little, unless it fell behind.
    if (walPages >= *m_reachedAt + checkpointPages)
        return true;
    if (m_shared->waiting.exchange(true))
        return false;
    m_start([path = m_path, isSameFile = m_isSameFile, shared = m_shared] {
        // Cleared first: a commit from now on may hold pages this copy does not see.
        shared->waiting.store(false);
        // Only the store that committed: a file put in its place since has a log of its own.
        if (!isSameFile())
            return;
        SqliteConnection::Error error;
        auto connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWrite, &error);
        if (connection && !connection->isReadOnly()
            && connection->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), {}, &error))
            return;
        qCInfo(lcCheckpoint) << "The notes store's log could not be copied into it from a worker:" << error.message;
        shared->failed.store(true);
    });
    return false;
}

} // namespace pellora
