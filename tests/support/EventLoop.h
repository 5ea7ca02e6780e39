#pragma once

#include "support/Deadline.h"

#include <QFuture>

#include <functional>
#include <future>
#include <source_location>
#include <string_view>
#include <utility>

namespace pellora::test {

// Runs this thread's events until the condition holds; false once the limit passes, so that a
// stuck test fails instead of hanging.
bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 60'000);

template <typename T>
bool isReady(const std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

template <typename T>
bool isReady(const QFuture<T>& future)
{
    return future.isFinished();
}

// As await(), running this thread's events meanwhile, for work that hands its result over through
// them.
template <typename Future>
auto awaitWithEvents(Future&& future, std::string_view what = "a result",
                     const std::source_location& where = std::source_location::current())
{
    if (!processEventsUntil([&future] { return isReady(future); }, int(std::chrono::milliseconds(waitLimit).count())))
        stopStuckTest(what, where);
    return await(std::forward<Future>(future), what, where);
}

} // namespace pellora::test
