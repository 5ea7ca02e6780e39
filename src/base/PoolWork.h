#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace pellora {

// Runs `job` on `pool` and gives the future of what it returns. A job the pool drops before it
// ran (QThreadPool::clear) leaves its future cancelled.
template <typename Job>
auto runOnPool(QThreadPool& pool, Job job) -> QFuture<std::invoke_result_t<Job&>>
{
    using Result = std::invoke_result_t<Job&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() mutable {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

} // namespace pellora
