#pragma once

#include <QStringList>

#include <sys/types.h>

namespace pellora::test {

// While alive, the files whose path starts with `prefix` (a store and its "-wal", "-shm", …)
// cannot be written by this process, which may still read them. The super-user's right to
// override file permissions is given up meanwhile (capabilities are per thread), so that root
// meets them as a user would. giveBack() is the user mending the permissions while the app
// runs: the files are this process's own again, mode 0600.
class ScopedUnwritableFiles {
public:
    enum class Cause {
        anotherUser,         // they belong to another user (a restore by another account); root only
        writePermissionTaken, // their owner took away the write permission (mode 0444)
    };

    ScopedUnwritableFiles(const QString& prefix, Cause cause);
    ~ScopedUnwritableFiles();
    ScopedUnwritableFiles(const ScopedUnwritableFiles&) = delete;
    ScopedUnwritableFiles& operator=(const ScopedUnwritableFiles&) = delete;

    // False when the files could not be made unwritable (the test then cannot show what it wants to).
    bool isActive() const { return m_active; }
    void giveBack();

private:
    QStringList files() const;
    bool changeAll(uid_t owner, gid_t group, mode_t mode) const;

    QString m_prefix;
    Cause m_cause;
    struct Capabilities;
    Capabilities* m_saved = nullptr;   // root's own, restored at the end; null for other users
    Capabilities* m_reduced = nullptr; // root's without the rights to override file permissions
    bool m_active = false;
    bool m_given = false;
};

} // namespace pellora::test
