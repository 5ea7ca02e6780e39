#pragma once

#include <QString>

#include <sys/types.h>

namespace pellora::test {

// While alive, a file and its companions ("<path>-wal", "<path>-shm", …) belong to another user:
// this process may read them but neither write them nor change their permissions, as with a
// store restored by another account. The calling thread gives up the super-user's right to
// override file permissions meanwhile (capabilities are per thread), so this works only when
// the tests run as root; isActive() says whether it does. giveBack() is the user mending the
// permissions while the app runs: the files are this process's own again (mode 0600).
class ScopedForeignFiles {
public:
    explicit ScopedForeignFiles(const QString& path);
    ~ScopedForeignFiles();
    ScopedForeignFiles(const ScopedForeignFiles&) = delete;
    ScopedForeignFiles& operator=(const ScopedForeignFiles&) = delete;

    bool isActive() const { return m_active; }
    void giveBack();

private:
    bool chownAll(uid_t owner, gid_t group, mode_t mode) const;

    QString m_path;
    struct Capabilities;
    Capabilities* m_saved = nullptr;
    bool m_active = false;
    bool m_given = false;
};

} // namespace pellora::test
