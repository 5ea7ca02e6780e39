#pragma once

#include "support/Deadline.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace pellora::test {

// A private session bus for one test, as `dbus-run-session` gives one; stopped at the end. The
// address is empty when dbus-daemon is not installed.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        m_process.start(daemon, {"--session", "--nofork", "--print-address=1"});
        const int limit = int(std::chrono::milliseconds(waitLimit).count());
        if (!m_process.waitForStarted(limit) || !m_process.waitForReadyRead(limit))
            return;
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

} // namespace pellora::test
