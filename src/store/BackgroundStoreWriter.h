#pragma once

#include "store/SqliteStore.h"
#include "store/StoreError.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <vector>

namespace pellora {

class SerialExecutor;

// What a write on the store's worker came to: committed, or refused with why (nothing written).
struct BackgroundWriteOutcome {
    bool committed = false;
    StoreError refusal;
};

// Writes a save's steps in one transaction on a thread of its own, through a store of its own on
// the same file (SqliteStore::openWriter, opened there on first use and kept while the file is
// the same), so that the time a large value takes to reach the file is not the GUI thread's. One
// write at a time: the caller never starts another before it has this one's outcome, so the two
// connections never write at once.
class BackgroundStoreWriter {
public:
    using Start = std::function<void(std::function<void()> job)>;

    // `start` runs a job on a worker, jobs one after another (a thread of this writer's, made on
    // first use, unless given).
    explicit BackgroundStoreWriter(Start start = {});
    // Lets a write under way finish (what it commits is in the file) and its thread end.
    ~BackgroundStoreWriter();

    // The outcome arrives through the future; a job dropped before it ran leaves it without a
    // result, which counts as refused.
    QFuture<BackgroundWriteOutcome> write(SqliteStore::WriterRecipe recipe, std::vector<SqliteStore::WriteStep> steps);

    // Closes the connection the worker writes through, leaving the store's log to the store's
    // own connection: before that one moves to a file put at the path, which takes the log's
    // name. Only between writes (none handed over without its outcome taken).
    void letGoOfTheFile();

private:
    // The worker's only: the store it writes through.
    struct Worker {
        std::unique_ptr<SqliteStore> store;
    };

    Start m_start;
    std::unique_ptr<SerialExecutor> m_thread;
    std::shared_ptr<Worker> m_worker = std::make_shared<Worker>();
};

} // namespace pellora
