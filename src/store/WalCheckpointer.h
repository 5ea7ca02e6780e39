#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pellora {

class StoreFileWatch;

// Copies a store's write-ahead log back into the store file on a worker, with a connection of
// its own, so that a commit on the GUI thread only appends to the log. Left to SQLite, the commit
// that takes the log past 1,000 pages copies all of it into the file there and then (a seventh
// of a search index rebuild's save, a quarter of a large import's). The copy is a passive
// checkpoint: it never waits for the store's own connection, and what it could not copy is copied
// by the next one. Holds copies only, so the worker may outlive the store that asked.
//
// The worker is a thread kept for these copies alone, shared by every store of the process: on
// the global thread pool a copy waited behind long jobs while the log grew without end. Only a
// commit can start the log again from its beginning, once it is all copied, so saves that follow
// each other faster than the worker copies would still let it grow: once the log has grown by
// another `checkpointPages` since it first reached them, each commit copies what the worker has
// not copied yet itself, as SQLite would, until the log starts again.
class WalCheckpointer {
public:
    // The log's size, in pages, from which a commit asks for a copy: SQLite's own threshold.
    static constexpr int checkpointPages = 1000;

    using Start = std::function<void(std::function<void()> job)>;

    // `isSameFile` tells, on the worker, whether `path` still names the file the store opened.
    // `start` runs a job on a worker (startOnItsThread unless given).
    // `watch`, when given, hears of every copy, and a file it finds written over is not copied into.
    WalCheckpointer(QString path, std::function<bool()> isSameFile, Start start = {},
                    std::shared_ptr<StoreFileWatch> watch = {});
    // Waits for a copy under way to end; copies asked for before and not started yet do nothing.
    // Once it is gone no connection of its own is open on the file: its store may move to
    // another file at the path.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Runs a job on the thread kept for copies of logs.
    static void startOnItsThread(std::function<void()> job);

    // After any commit that left the log at `walPages`, on the committing thread: starts a copy
    // on a worker once the log holds `checkpointPages` or more, unless one is already waiting to
    // start. True when the committing connection should copy the log itself as well: the
    // worker's last copy could not be made (its connection refused), or the log has grown by
    // another `checkpointPages` since it first reached them.
    bool committed(int walPages);

private:
    struct Shared {
        std::atomic<bool> waiting { false }; // a copy is queued and has not started
        std::atomic<bool> failed { false };  // the last copy could not be made
        std::mutex copying;                  // held by a copy while its connection is open
        bool retired = false;                // its store let it go (under `copying`)
    };

    QString m_path;
    std::function<bool()> m_isSameFile;
    Start m_start;
    std::shared_ptr<StoreFileWatch> m_watch;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    // The committing thread's only: the log's size at the first commit that took it to
    // `checkpointPages` or more since it last started again; none below them.
    std::optional<int> m_reachedAt;
};

} // namespace pellora
