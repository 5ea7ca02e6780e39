/*
 * Implements the autosave wait with one QTimer and one stored callback, beside a clock that counts
 * from construction.
 */
#include "notes/AutosaveTimer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace pellora {

namespace {

class EventLoopAutosaveTimer final : public AutosaveTimer {
public:
    EventLoopAutosaveTimer()
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        // No receiver is needed: the timer is a member, so the connection ends before `this` is
        // gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken out first: the callback may start the next wait.
            std::function<void()> fire = std::move(m_fire);
            // A moved-from std::function is unspecified, so it is emptied before the call;
            // emptying it afterwards would wipe a callback set by a new start.
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }

    void start(int milliseconds, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer.start(milliseconds);
    }

    void cancel() override
    {
        m_timer.stop();
        // Also releases whatever the callback captured.
        m_fire = nullptr;
    }

    bool isPending() const override { return m_timer.isActive(); }
    qint64 elapsedMilliseconds() const override { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

std::unique_ptr<AutosaveTimer> makeEventLoopAutosaveTimer()
{
    return std::make_unique<EventLoopAutosaveTimer>();
}

} // namespace pellora
