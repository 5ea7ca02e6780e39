#pragma once

#include <QString>

namespace pellora::test {

// Counts how often a file is opened while the watch is alive, by anyone (the kernel's inotify).
// A test shows with it that something it hands the app (a picture named in a title) is never read.
class FileOpenWatch {
public:
    explicit FileOpenWatch(const QString& path);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    // False when the watch could not be set up (the test then cannot show what it wants to).
    bool isActive() const { return m_fd >= 0 && m_watch >= 0; }
    // The opens seen since the watch began; never waits (the kernel queues each open as it happens).
    int opens();

private:
    int m_fd = -1;
    int m_watch = -1;
    int m_opens = 0;
};

} // namespace pellora::test
