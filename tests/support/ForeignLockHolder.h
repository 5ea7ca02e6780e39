#pragma once

#include "support/Deadline.h"

#include <QFile>
#include <QProcess>
#include <QString>

namespace pellora::test {

// Another program than the app holding a file's lock (flock) for as long as this object lives,
// as a backup or sync tool may hold the store's lock file. held() is false when it could not.
class ForeignLockHolder {
public:
    explicit ForeignLockHolder(const QString& lockFile)
    {
        // Without a fork, the holder is one process: ending it lets the lock go.
        m_process.start(QStringLiteral("flock"), { QStringLiteral("--no-fork"), QStringLiteral("--exclusive"), lockFile, QStringLiteral("sh"),
                                                   QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 600") });
        const int limit = int(std::chrono::milliseconds(waitLimit).count());
        m_held = m_process.waitForStarted(limit) && m_process.waitForReadyRead(limit)
            && m_process.readLine().trimmed() == "held"
            // The shell tells before it becomes the program that goes on holding the lock.
            && pollUntil([this] {
                   QFile name(QStringLiteral("/proc/%1/comm").arg(m_process.processId()));
                   return name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "sleep";
               });
    }
    ~ForeignLockHolder()
    {
        m_process.kill();
        m_process.waitForFinished(int(std::chrono::milliseconds(waitLimit).count()));
    }
    ForeignLockHolder(const ForeignLockHolder&) = delete;
    ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;

    bool held() const { return m_held; }
    // The process that holds the lock; by now it runs "sleep".
    qint64 process() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_held = false;
};

} // namespace pellora::test
