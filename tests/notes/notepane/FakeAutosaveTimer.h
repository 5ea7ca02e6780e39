#pragma once

#include "notes/AutosaveTimer.h"

#include <functional>
#include <optional>

namespace pellora::test {

// An autosave timer on a hand-turned clock: advance() moves time and fires a wait that is due.
// The time a write takes is the time the test advances while it is out.
class FakeAutosaveTimer final : public AutosaveTimer {
public:
    void start(int milliseconds, std::function<void()> fire) override
    {
        m_due = m_now + milliseconds;
        m_fire = std::move(fire);
        ++m_starts;
    }
    void cancel() override
    {
        m_due.reset();
        m_fire = nullptr;
    }
    bool isPending() const override { return m_due.has_value(); }
    qint64 elapsedMilliseconds() const override { return m_now; }

    void advance(int milliseconds)
    {
        m_now += milliseconds;
        if (m_due && *m_due <= m_now) {
            m_due.reset();
            std::function<void()> fire = std::move(m_fire);
            m_fire = nullptr;
            fire();
        }
    }
    int starts() const { return m_starts; }

private:
    long long m_now = 0;
    std::optional<long long> m_due;
    std::function<void()> m_fire;
    int m_starts = 0;
};

} // namespace pellora::test
