/*
 * A worker moves the buffer out with take and back with keep; the mutex guards it, while the drop
 * flag and the capacity are atomics read without the lock.
 */
#include "notes/AutosaveRunRoom.h"

#include <algorithm>

namespace pellora {

AutosaveRunRoom::Runs AutosaveRunRoom::take()
{
    const std::lock_guard lock(m_mutex);
    if (m_dropped)
        return {};
    m_capacity = 0;
    Runs taken = std::move(m_runs);
    m_runs = Runs();
    return taken;
}

void AutosaveRunRoom::keep(Runs runs)
{
    const std::lock_guard lock(m_mutex);
    if (m_dropped || runs.capacity() <= m_runs.capacity())
        return;
    m_runs = std::move(runs);
    m_capacity = m_runs.capacity();
}

void AutosaveRunRoom::prepare(std::size_t runs)
{
    // Touched a slice at a time, so that a room dropped meanwhile stops soon.
    constexpr std::size_t slice = 16 * 1024;
    const std::lock_guard lock(m_mutex);
    if (m_dropped || m_runs.capacity() >= runs)
        return;
    Runs room;
    room.reserve(runs);
    // For 40,000 runs the sizes are 16,384, 32,768 and 40,000, with the drop flag read before each
    // step.
    while (room.size() < runs && !m_dropped)
        room.resize(std::min(runs, room.size() + slice));
    if (m_dropped)
        return;
    // Clearing leaves the capacity, so the touched memory stays.
    room.clear();
    m_runs = std::move(room);
    m_capacity = m_runs.capacity();
}

} // namespace pellora
