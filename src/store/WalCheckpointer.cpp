#include "store/WalCheckpointer.h"

#include "base/SerialExecutor.h"
#include "store/SqliteConnection.h"
#include "store/StoreFileWatch.h"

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

WalCheckpointer::WalCheckpointer(QString path, std::function<bool()> isSameFile, Start start,
                                 std::shared_ptr<StoreFileWatch> watch)
    : m_path(std::move(path))
    , m_isSameFile(std::move(isSameFile))
    , m_start(std::move(start))
    , m_watch(std::move(watch))
{
    if (!m_start)
        m_start = &WalCheckpointer::startOnItsThread;
}

WalCheckpointer::~WalCheckpointer()
{
    const std::lock_guard copying(m_shared->copying);
    m_shared->retired = true;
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
    m_start([path = m_path, isSameFile = m_isSameFile, shared = m_shared, watch = m_watch] {
        // Cleared first: a commit from now on may hold pages this copy does not see.
        shared->waiting.store(false);
        const std::lock_guard copying(shared->copying);
        // Only the store that committed: a file put in its place since has a log of its own.
        if (shared->retired || !isSameFile())
            return;
        SqliteConnection::Error error;
        auto connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWrite, &error);
        // Opened by path: a file put there just before would take this log for its own.
        if (connection)
            connection->leaveTheLogAtClose();
        if (!isSameFile())
            return;
        if (connection && !connection->isReadOnly()) {
            if (watch && !watch->copyStarts())
                return; // written over by another hand: the log's pages are not its own
            const bool copied = connection->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), {}, &error);
            if (watch)
                watch->copyEnded();
            if (copied)
                return;
        }
        qCInfo(lcCheckpoint) << "The notes store's log could not be copied into it from a worker:" << error.message;
        shared->failed.store(true);
    });
    return false;
}

} // namespace pellora
