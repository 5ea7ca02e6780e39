#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace pellora {

// Runs `job` on `pool` and gives the future of what it returns. A job that throws fails its
// future: the future is cancelled and waiting on it or reading its result rethrows the exception
// as the job threw it (an exception left to escape would end the process from the pool's
// thread). A job the pool drops before it ran (QThreadPool::clear) leaves its future cancelled,
// with no exception.
template <typename Job>
auto runOnPool(QThreadPool& pool, Job job) -> QFuture<std::invoke_result_t<Job&>>
{
    using Result = std::invoke_result_t<Job&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() mutable {
        try {
            promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace pellora
