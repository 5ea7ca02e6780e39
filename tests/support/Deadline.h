#pragma once

#include <QFuture>

#include <chrono>
#include <functional>
#include <future>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pellora::test {

// How long a test waits for anything (an answer, a worker, a held fake) before it counts as stuck.
// Generous, since tests share a few processors, yet far below the runner's ten-minute timeout.
inline constexpr std::chrono::seconds waitLimit { 30 };

// Reports that the wait at `where` for `what` passed the limit, then ends the test process: the
// work that never finished still holds the test's objects, so neither the rest of the test nor
// its teardown could run safely (the teardown would wait for that work again).
[[noreturn]] void stopStuckTest(std::string_view what, const std::source_location& where);

// Polls `condition` without running events until it holds; false once the limit passes.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = waitLimit);

// Holds a fake's worker while `held` says so, as a test holds a call to look at it under way;
// `pause` waits a moment between looks (by default a millisecond's sleep; a fake with a condition
// variable waits on it, its lock held). A test that never lets the worker go gets a failure
// naming `what`, and the worker goes on, so the test ends instead of hanging.
void holdWhile(const std::function<bool()>& held, std::string_view what, const std::function<void()>& pause = {},
               const std::source_location& where = std::source_location::current());

// The future's value (or its exception) once it is ready; one not ready within the limit stops
// the test.
template <typename T>
T await(std::future<T>& future, std::string_view what = "a result",
        const std::source_location& where = std::source_location::current())
{
    if (future.wait_for(waitLimit) != std::future_status::ready)
        stopStuckTest(what, where);
    return future.get();
}

template <typename T>
T await(std::future<T>&& future, std::string_view what = "a result",
        const std::source_location& where = std::source_location::current())
{
    return await(future, what, where);
}

template <typename T>
T await(QFuture<T> future, std::string_view what = "a result",
        const std::source_location& where = std::source_location::current())
{
    if (!pollUntil([&] { return future.isFinished(); }))
        stopStuckTest(what, where);
    future.waitForFinished(); // rethrows what the work threw
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Runs a call that blocks (reading a stream, joining a worker) on a thread of its own and returns
// what it returns; one that has not returned within the limit stops the test.
template <typename Call>
auto within(Call&& call, std::string_view what = "a blocking call to return",
            const std::source_location& where = std::source_location::current())
{
    return await(std::async(std::launch::async, std::forward<Call>(call)), what, where);
}

} // namespace pellora::test
