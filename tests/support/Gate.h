#pragma once

#include "support/Deadline.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellora::test {

// A one-shot gate a worker thread waits at until the test opens it, so that what the test does
// next certainly happens while the worker is held. Both waits give up after `limit`, so a broken
// test fails instead of hanging; they say whether what they waited for happened.
class Gate {
public:
    static constexpr std::chrono::seconds limit = waitLimit;

    // Marks the arrival, then waits until the gate is open.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

    // Waits until a worker has arrived at the gate.
    bool waitForArrival()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_arrived; });
    }

    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    // Guards the two flags below.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

} // namespace pellora::test
