#pragma once

#include <chrono>

namespace pellora {

// How long one turn of the GUI thread's event loop may work through a long list before it hands
// the thread back (to paint, to take a key). Work sliced by a count of items takes as long as
// the items and the machine make it; a budget keeps each turn under a frame on any machine.
// A turn runs against a QDeadlineTimer of this length (Qt::PreciseTimer) and checks it after each
// item, so at least one item is always done per turn and the work ends whatever the budget.
inline constexpr std::chrono::microseconds kTurnBudget{8000};

} // namespace pellora
