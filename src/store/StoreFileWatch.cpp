/*
 * Compares a store file's size and modification time with those last recorded, through one shared
 * watch per device and inode. copyStarts and copyEnded bracket this process's own copies, during
 * which nothing is compared. Once a difference is seen, m_changed stays set until startAgain.
 */
#include "store/StoreFileWatch.h"

#include <QFile>

#include <map>
#include <utility>

#include <sys/stat.h>

namespace pellora {

namespace {

std::mutex watchesMutex;
std::map<std::pair<quint64, quint64>, std::weak_ptr<StoreFileWatch>> watches;

} // namespace

std::shared_ptr<StoreFileWatch> StoreFileWatch::of(const QString& path, const StoreFileIdentity& file)
{
    const std::lock_guard guard(watchesMutex);
    auto& slot = watches[{ file.device, file.inode }];
    if (auto watch = slot.lock())
        return watch;
    // The slot looked up above is itself expired and is erased too, so its reference must not be
    // used again; hence the new lookup by key below.
    std::erase_if(watches, [](const auto& entry) { return entry.second.expired(); });
    auto watch = std::make_shared<StoreFileWatch>(path, file);
    watches[{ file.device, file.inode }] = watch;
    return watch;
}

StoreFileWatch::StoreFileWatch(const QString& path, const StoreFileIdentity& file)
    : m_path(path)
    , m_file(file)
    , m_left(look())
{
}

std::optional<StoreFileWatch::Look> StoreFileWatch::look() const
{
    // Only looked at, never opened: closing a descriptor of the file would drop every lock this
    // process's connections hold on it.
    struct stat status {};
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0
        || StoreFileIdentity { status.st_dev, status.st_ino } != m_file)
        return std::nullopt;
    return Look { status.st_size, qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec };
}

// The caller holds m_mutex, which is not recursive: locking it again here would deadlock.
bool StoreFileWatch::isAsLeftLocked()
{
    if (m_changed)
        return false;
    if (m_copies > 0)
        return true; // a copy of ours is writing it: nothing to tell by
    const auto now = look();
    if (!now)
        return true;
    // No earlier look found the file, so this first sight of it becomes the mark.
    if (!m_left) {
        m_left = now;
        return true;
    }
    if (*now == *m_left)
        return true;
    m_changed = true;
    return false;
}

bool StoreFileWatch::isAsLeft()
{
    const std::lock_guard guard(m_mutex);
    return isAsLeftLocked();
}

bool StoreFileWatch::copyStarts()
{
    const std::lock_guard guard(m_mutex);
    if (!isAsLeftLocked())
        return false;
    ++m_copies;
    return true;
}

void StoreFileWatch::copyEnded()
{
    const std::lock_guard guard(m_mutex);
    // When copies overlap, going from 2 to 1 records nothing; only the last one to end takes the
    // new mark.
    if (--m_copies == 0)
        m_left = look();
}

void StoreFileWatch::startAgain()
{
    const std::lock_guard guard(m_mutex);
    m_changed = false;
    m_left = look();
}

} // namespace pellora
