#pragma once

#include "richtext/document/AttributedText.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace pellora {

// The room for a body's runs that a note pane's autosave workers use again from one body to the
// next: a large body's runs take a hundred megabytes, and touching that much fresh memory costs
// its worker more than putting the body together does. Made ready on a worker once a large body
// is shown (prepare), so that the first autosave after opening finds it as the later ones do.
//
// Used by one worker at a time (a worker finding it taken waits: what it holds is being made
// ready); the GUI thread only drops it, which never waits. Once dropped it takes and keeps
// nothing, and its memory goes with the last holder of the room.
class AutosaveRunRoom {
public:
    using Runs = std::vector<AttributedText::Run>;

    // The room, empty, for a body's runs; none once dropped, or while another worker has it.
    Runs take();
    // Gives the room back after use (its runs are taken apart by the next user); a smaller room
    // than the one kept, or one given back once the room was dropped, is freed here.
    void keep(Runs runs);
    // Makes room for `runs` runs, its memory touched: a worker's work, which grows with the
    // count. Nothing when there is that much room already; stops once the room is dropped.
    void prepare(std::size_t runs);
    // The note was left: nothing more is made ready, taken or kept. Any thread, never waits.
    void drop() { m_dropped = true; }
    bool isDropped() const { return m_dropped; }
    // How many runs there is room for (any thread, never waits; for tests and measurements).
    std::size_t capacity() const { return m_capacity; }

private:
    std::mutex m_mutex;
    Runs m_runs;
    std::atomic<bool> m_dropped = false;
    std::atomic<std::size_t> m_capacity = 0;
};

} // namespace pellora
