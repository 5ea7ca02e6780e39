#include "store/WalCheckpointer.h"

#include "store/SqliteConnection.h"

#include <QLoggingCategory>
#include <QThreadPool>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcCheckpoint, "pellora.store")
}

WalCheckpointer::WalCheckpointer(QString path, std::function<bool()> isSameFile, Start start)
    : m_path(std::move(path))
    , m_isSameFile(std::move(isSameFile))
    , m_start(std::move(start))
{
    if (!m_start)
        m_start = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
}

bool WalCheckpointer::committed(int walPages)
{
    if (walPages < checkpointPages)
        return false;
    if (m_shared->failed.exchange(false))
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
