#pragma once

#include <chrono>

namespace pellora {

// How long one turn of the GUI thread's event loop may work through a long list before it hands
// the thread back (to paint, to take a key). Work sliced by a count of items takes as long as
// the items and the machine make it; a budget keeps each turn under a frame on any machine.
// At least one item is always done per turn, so the work ends whatever the budget.
class TurnBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kFrame{8000};

    explicit TurnBudget(std::chrono::microseconds budget = kFrame) : m_end(Clock::now() + budget) {}

    bool spent() const { return Clock::now() >= m_end; }

private:
    Clock::time_point m_end;
};

} // namespace pellora
