#include "store/BackgroundStoreWriter.h"

#include "base/SerialExecutor.h"

#include <QPromise>

namespace pellora {

BackgroundStoreWriter::BackgroundStoreWriter(Start start)
    : m_start(std::move(start))
{
}

BackgroundStoreWriter::~BackgroundStoreWriter()
{
    if (m_thread)
        m_thread->shutdown(SerialExecutor::Mode::finishQueued);
}

QFuture<BackgroundWriteOutcome> BackgroundStoreWriter::write(SqliteStore::WriterRecipe recipe,
                                                             std::vector<SqliteStore::WriteStep> steps)
{
    auto promise = std::make_shared<QPromise<BackgroundWriteOutcome>>();
    QFuture<BackgroundWriteOutcome> future = promise->future();
    promise->start();
    auto job = [worker = m_worker, promise, recipe = std::move(recipe), steps = std::move(steps)]() mutable {
        BackgroundWriteOutcome outcome;
        if (worker->store && !worker->store->writesFile(recipe.file)) {
            // The log beside the path is the store's to empty, and may be another file's by now.
            worker->store->leaveTheLogAtClose();
            worker->store.reset();
        }
        if (!worker->store)
            worker->store = SqliteStore::openWriter(recipe, &outcome.refusal);
        if (worker->store)
            outcome.committed = worker->store->writeSteps(steps, &outcome.refusal);
        // Let go before the outcome is known: once the caller has it, the store may close, and
        // its connection then closes with it, never on this thread afterwards.
        worker.reset();
        steps.clear();
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    if (m_start) {
        m_start(std::move(job));
    } else {
        if (!m_thread)
            m_thread = std::make_unique<SerialExecutor>();
        m_thread->post(std::move(job));
    }
    return future;
}

void BackgroundStoreWriter::letGoOfTheFile()
{
    // Between writes no job holds the worker's store.
    if (m_worker->store) {
        m_worker->store->leaveTheLogAtClose();
        m_worker->store.reset();
    }
}

} // namespace pellora
