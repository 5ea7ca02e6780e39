/*
 * Counts the opens of one path through a non-blocking inotify descriptor: the constructor sets the
 * watch, and opens() drains the queued events into a running total.
 */
#include "support/FileOpenWatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace pellora::test {

FileOpenWatch::FileOpenWatch(const QString& path)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd >= 0)
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
}

FileOpenWatch::~FileOpenWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

int FileOpenWatch::opens()
{
    alignas(inotify_event) std::array<char, 4096> buffer {};
    for (;;) {
        const ssize_t read = ::read(m_fd, buffer.data(), buffer.size());
        // An empty queue reads as -1 (EAGAIN), which ends the drain.
        if (read <= 0)
            return m_opens;
        for (ssize_t at = 0; at < read;) {
            inotify_event event {};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            if ((event.mask & IN_OPEN) != 0)
                ++m_opens;
            // Events vary in length, a header and then `len` bytes of name, so the step counts
            // both.
            at += ssize_t(sizeof(inotify_event) + event.len);
        }
    }
}

} // namespace pellora::test
