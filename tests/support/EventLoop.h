#pragma once

#include <functional>

namespace pellora::test {

// Runs this thread's events until the condition holds; false once the limit passes, so that a
// stuck test fails instead of hanging.
bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 60'000);

} // namespace pellora::test
