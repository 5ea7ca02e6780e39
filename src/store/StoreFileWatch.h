#pragma once

#include "store/StoreFileState.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace pellora {

// What this process last left in a store file, to notice the file changed in place by another
// hand (a backup copied over it: the same file, other pages) before a save writes on top of it.
// SQLite does not see such a change: with its log copied into the file, it takes the pages it
// holds as current and would mix them with the copy's. With a write-ahead log only a copy of the
// log into the file (a checkpoint) writes the file itself, so its size and time of change stay as
// the last copy of this process left them; each copy says when it starts and ends.
class StoreFileWatch {
public:
    // The watch of the file `file` at `path`, shared by every store of this process on it; the
    // first takes the file as it is now.
    static std::shared_ptr<StoreFileWatch> of(const QString& path, const StoreFileIdentity& file);

    StoreFileWatch(const QString& path, const StoreFileIdentity& file);

    // False once the file changed other than by a copy of this process, and from then on. A file
    // no longer at the path is not judged here (see StoreFileIdentity).
    bool isAsLeft();
    // Around a copy of the log into the file: false, and nothing to end, when the file changed
    // otherwise since: the log's pages would be mixed with another file's.
    bool copyStarts();
    void copyEnded();
    // Takes the file as it is now as what this process left in it (a store opened on it again).
    void startAgain();

private:
    struct Look {
        qint64 size = 0;
        qint64 changedAtNs = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    // The file as it is now; none when `path` names another file or none.
    std::optional<Look> look() const;
    bool isAsLeftLocked();

    QString m_path;
    StoreFileIdentity m_file;
    std::mutex m_mutex;
    std::optional<Look> m_left;
    int m_copies = 0;
    bool m_changed = false;
};

} // namespace pellora
