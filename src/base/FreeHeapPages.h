#pragma once

namespace pellora {

// Hands the heap's free pages back to the system, on a worker thread. Memory freed in bulk stays
// resident otherwise: the C library keeps the free space of its heaps (one per thread that
// allocated, for worker threads) for later allocations, and only ever shrinks a heap from its top.
void releaseFreeHeapPages();

// Small blocks freed from now on are merged with their free neighbours as they are freed, not
// kept in the C library's fast bins until a later, unrelated allocation or free of a large block
// merges them all at once: after a large note's passages or document were freed, that one call
// (on the GUI thread, a click's list of notes) took over 100 ms.
void mergeSmallFreesAtOnce();

} // namespace pellora
