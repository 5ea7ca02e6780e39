/*
 * Lowers the process's soft file size limit for a scope and ignores SIGXFSZ meanwhile, keeping the
 * earlier signal action and limits in Saved so that the destructor can put both back.
 */
#include "support/FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>

namespace pellora::test {

struct ScopedFileSizeLimit::Saved {
    struct sigaction action {};
    rlimit limit {};
};

ScopedFileSizeLimit::ScopedFileSizeLimit(off_t bytes)
    : m_saved(new Saved)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGXFSZ, &ignore, &m_saved->action) != 0)
        return;
    if (::getrlimit(RLIMIT_FSIZE, &m_saved->limit) != 0) {
        ::sigaction(SIGXFSZ, &m_saved->action, nullptr);
        return;
    }
    rlimit limit = m_saved->limit;
    // The hard limit stays as it was, since a process without privileges could not raise it again.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!m_active)
        ::sigaction(SIGXFSZ, &m_saved->action, nullptr);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (m_active) {
        ::setrlimit(RLIMIT_FSIZE, &m_saved->limit);
        ::sigaction(SIGXFSZ, &m_saved->action, nullptr);
    }
    delete m_saved;
}

} // namespace pellora::test
