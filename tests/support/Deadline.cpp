/*
 * Bounds the waits of tests by the steady clock, so a change of the system time neither shortens
 * nor stretches them. When time runs out, pollUntil leaves the outcome to its caller, holdWhile
 * records a failure and returns, and stopStuckTest ends the process.
 */
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pellora::test {

void stopStuckTest(std::string_view what, const std::source_location& where)
{
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "Waited " << waitLimit.count() << " s for " << what << "; it never came, so the test stops here.";
    // _Exit runs no destructors or atexit handlers and may leave stdio buffers unwritten, so the
    // failure text is pushed out first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is looked at before the clock, so one that already holds gives true even with
    // a limit of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void holdWhile(const std::function<bool()>& held, std::string_view what, const std::function<void()>& pause,
               const std::source_location& where)
{
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    while (held()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << what << " was held for " << waitLimit.count() << " s: the test never let it go.";
            return;
        }
        if (pause)
            pause();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace pellora::test
