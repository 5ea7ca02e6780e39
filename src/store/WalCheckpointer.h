#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace pellora {

// Copies a store's write-ahead log back into the store file on a worker, with a connection of
// its own, so that a commit on the GUI thread only appends to the log. Left to SQLite, the commit
// that takes the log past 1,000 pages copies all of it into the file there and then (a seventh
// of a search index rebuild's save, a quarter of a large import's). The copy is a passive
// checkpoint: it never waits for the store's own connection, and what it could not copy is copied
// by the next one. Holds copies only, so the worker may outlive the store that asked.
class WalCheckpointer {
public:
    // The log's size, in pages, from which a commit asks for a copy: SQLite's own threshold.
    static constexpr int checkpointPages = 1000;

    using Start = std::function<void(std::function<void()> job)>;

    // `isSameFile` tells, on the worker, whether `path` still names the file the store opened.
    // `start` runs a job on a worker (the global thread pool unless given).
    WalCheckpointer(QString path, std::function<bool()> isSameFile, Start start = {});

    // After a commit that left the log at `walPages`: starts a copy on a worker once the log
    // holds `checkpointPages` or more, unless one is already waiting to start. True when the
    // committing connection should copy the log itself instead: the worker's last copy could not
    // be made (its connection refused), and the log must not grow without end.
    bool committed(int walPages);

private:
    struct Shared {
        std::atomic<bool> waiting { false }; // a copy is queued and has not started
        std::atomic<bool> failed { false };  // the last copy could not be made
    };

    QString m_path;
    std::function<bool()> m_isSameFile;
    Start m_start;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace pellora
