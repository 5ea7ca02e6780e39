#include "support/UnwritableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pellora::test {

namespace {

// "nobody" on Debian; any user other than this process's would do.
constexpr uid_t otherUser = 65534;
constexpr gid_t otherGroup = 65534;

// What lets root write, take or give away any file (SQLite, run as root, gives the journals it
// opens to the store's owner).
constexpr unsigned overrides[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN };

} // namespace

struct ScopedUnwritableFiles::Capabilities {
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
};

ScopedUnwritableFiles::ScopedUnwritableFiles(const QString& prefix, Cause cause)
    : m_prefix(prefix)
    , m_cause(cause)
{
    const bool root = ::geteuid() == 0;
    if (!root) {
        // An ordinary user can take its own write permission away, but cannot give files away.
        m_active = cause == Cause::writePermissionTaken && changeAll(::geteuid(), ::getegid(), 0444);
        return;
    }
    m_saved = new Capabilities;
    if (::syscall(SYS_capget, &m_saved->header, m_saved->data) != 0)
        return;
    const bool changed = cause == Cause::anotherUser ? changeAll(otherUser, otherGroup, 0644)
                                                     : changeAll(::geteuid(), ::getegid(), 0444);
    if (!changed)
        return;
    m_reduced = new Capabilities(*m_saved);
    for (const unsigned capability : overrides)
        m_reduced->data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    if (::syscall(SYS_capset, &m_reduced->header, m_reduced->data) != 0) {
        changeAll(::geteuid(), ::getegid(), 0600);
        return;
    }
    m_active = true;
}

ScopedUnwritableFiles::~ScopedUnwritableFiles()
{
    if (m_active) {
        giveBack();
        if (m_saved != nullptr)
            ::syscall(SYS_capset, &m_saved->header, m_saved->data);
    }
    delete m_reduced;
    delete m_saved;
}

void ScopedUnwritableFiles::giveBack()
{
    if (!m_active || m_given)
        return;
    // Root takes its files back with the rights it gave up, and goes on without them.
    if (m_saved != nullptr)
        ::syscall(SYS_capset, &m_saved->header, m_saved->data);
    m_given = changeAll(::geteuid(), ::getegid(), 0600);
    if (m_reduced != nullptr)
        ::syscall(SYS_capset, &m_reduced->header, m_reduced->data);
}

QStringList ScopedUnwritableFiles::files() const
{
    const QFileInfo info(m_prefix);
    const QDir folder = info.absoluteDir();
    QStringList paths;
    for (const QString& name : folder.entryList({ info.fileName() + QLatin1Char('*') }, QDir::Files | QDir::Hidden))
        paths.push_back(folder.filePath(name));
    return paths;
}

bool ScopedUnwritableFiles::changeAll(uid_t owner, gid_t group, mode_t mode) const
{
    // Giving files back to their owner needs the rights given up meanwhile; the owner changes
    // only when it must, so that an ordinary user can use this too.
    bool ok = true;
    for (const QString& path : files()) {
        const QByteArray file = QFile::encodeName(path);
        struct stat status {};
        const bool owned = ::stat(file.constData(), &status) == 0 && status.st_uid == owner && status.st_gid == group;
        ok = (owned || ::chown(file.constData(), owner, group) == 0) && ::chmod(file.constData(), mode) == 0 && ok;
    }
    return ok;
}

} // namespace pellora::test
