#pragma once

namespace pellora {

// Hands the heap's free pages back to the system, on a worker thread. Memory freed in bulk stays
// resident otherwise: the C library keeps the free space of its heaps (one per thread that
// allocated, for worker threads) for later allocations, and only ever shrinks a heap from its top.
void releaseFreeHeapPages();

} // namespace pellora
