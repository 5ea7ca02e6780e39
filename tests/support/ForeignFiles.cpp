/*
 * Hands a file and its companions to another user, then takes from the calling thread the
 * capabilities that let root pass over file permissions. The destructor gives the files back and
 * restores the capabilities, so it must run on the thread that made the object.
 */
#include "support/ForeignFiles.h"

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

// CAP_CHOWN is not among these, so giveBack() can still change the owner while they are off.
constexpr unsigned overrides[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER };

} // namespace

struct ScopedForeignFiles::Capabilities {
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
};

ScopedForeignFiles::ScopedForeignFiles(const QString& path)
    : m_path(path)
    , m_saved(new Capabilities)
{
    if (::geteuid() != 0 || ::syscall(SYS_capget, &m_saved->header, m_saved->data) != 0)
        return;
    if (!chownAll(otherUser, otherGroup, 0644))
        return;
    Capabilities reduced = *m_saved;
    // Only the effective set loses the bit; the permitted set keeps it, which lets the destructor
    // raise it again.
    for (const unsigned capability : overrides)
        reduced.data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    if (::syscall(SYS_capset, &reduced.header, reduced.data) != 0) {
        chownAll(::geteuid(), ::getegid(), 0600);
        return;
    }
    m_active = true;
}

ScopedForeignFiles::~ScopedForeignFiles()
{
    if (m_active) {
        giveBack();
        ::syscall(SYS_capset, &m_saved->header, m_saved->data);
    }
    delete m_saved;
}

void ScopedForeignFiles::giveBack()
{
    if (m_active && !m_given)
        m_given = chownAll(::geteuid(), ::getegid(), 0600);
}

bool ScopedForeignFiles::chownAll(uid_t owner, gid_t group, mode_t mode) const
{
    const QFileInfo info(m_path);
    const QDir folder = info.absoluteDir();
    bool ok = true;
    for (const QString& name : folder.entryList({ info.fileName() + QLatin1Char('*') }, QDir::Files | QDir::Hidden)) {
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        // On the way back chown must come first: without CAP_FOWNER, chmod works only on a file
        // this user owns. `ok` stands last so that one failure does not keep later files from
        // being tried.
        ok = ::chown(file.constData(), owner, group) == 0 && ::chmod(file.constData(), mode) == 0 && ok;
    }
    return ok;
}

} // namespace pellora::test
