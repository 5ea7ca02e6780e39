/*
 * Turns a count of samples into moments on a shared virtual clock. open() notes the clock's time
 * as the start; write() and drain() wait for moments worked out from that start and the samples
 * written since, and playedSamples() reads the same figures back. The sample values themselves are
 * dropped. A blocked call returns only after another thread advances the clock far enough or calls
 * stop().
 */
#include "platform/SilentAudioOutput.h"

#include <algorithm>

namespace pellora {

void VirtualAudioClock::advance(double seconds)
{
    {
        std::lock_guard lock(m_mutex);
        m_now += seconds;
    }
    m_moved.notify_all();
}

double VirtualAudioClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool VirtualAudioClock::waitUntil(double moment, const std::atomic<bool>& stopped)
{
    std::unique_lock lock(m_mutex);
    m_moved.wait(lock, [&] { return m_now >= moment || stopped.load(); });
    return m_now >= moment;
}

void VirtualAudioClock::wake()
{
    // Taken briefly so that a waiter between its test and its wait cannot miss the wake-up.
    { std::lock_guard lock(m_mutex); }
    m_moved.notify_all();
}

SilentAudioOutput::SilentAudioOutput(std::shared_ptr<VirtualAudioClock> clock)
    : m_clock(std::move(clock))
{
}

void SilentAudioOutput::open(int sampleRate)
{
    m_sampleRate = std::max(1, sampleRate);
    m_openedAt = m_clock->now();
    m_written = 0;
    m_stopped = false;
}

bool SilentAudioOutput::write(std::span<const float> samples)
{
    if (m_stopped)
        return false;
    m_written += (long long)samples.size();
    // At 16000 Hz, opened at 0, 4800 samples end at 0.3 s, so this returns once the clock shows
    // 0.2.
    const double queuedUntil = m_openedAt + double(m_written) / double(m_sampleRate);
    return m_clock->waitUntil(queuedUntil - 0.1, m_stopped) && !m_stopped;
}

bool SilentAudioOutput::drain()
{
    if (m_stopped)
        return false;
    const double end = m_openedAt + double(m_written) / double(m_sampleRate);
    return m_clock->waitUntil(end, m_stopped) && !m_stopped;
}

long long SilentAudioOutput::playedSamples()
{
    const double elapsed = std::max(0.0, m_clock->now() - m_openedAt);
    return std::min<long long>(m_written, (long long)(elapsed * m_sampleRate));
}

void SilentAudioOutput::stop()
{
    // Set before the wake-up, because the woken waiter tests this flag again and would otherwise
    // go back to sleep.
    m_stopped = true;
    m_clock->wake();
}

void SilentAudioOutput::close()
{
    stop();
}

} // namespace pellora
