#pragma once

#include "platform/AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pellora {

// Time for silent outputs: it moves only when advance() is called, so a test decides when
// speech has been "heard". Thread-safe.
class VirtualAudioClock {
public:
    void advance(double seconds);
    double now() const;
    // Blocks until now() reaches the moment or `stopped` becomes true (checked whenever the
    // clock moves or wake() is called). True when the moment was reached.
    bool waitUntil(double moment, const std::atomic<bool>& stopped);
    void wake();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_moved;
    double m_now = 0; // guarded by m_mutex
};

// An output that plays nothing, at the pace of a virtual clock: a write blocks while more than
// a tenth of a second is waiting to be "heard", and drain() until everything has been.
class SilentAudioOutput final : public AudioOutput {
public:
    explicit SilentAudioOutput(std::shared_ptr<VirtualAudioClock> clock);

    void open(int sampleRate) override;
    bool write(std::span<const float> samples) override;
    bool drain() override;
    long long playedSamples() override;
    void stop() override;
    void close() override;

    // Every sample written since open(), also those not yet heard (any thread).
    long long writtenSamples() const { return m_written; }

private:
    std::shared_ptr<VirtualAudioClock> m_clock;
    std::atomic<int> m_sampleRate = 0;
    std::atomic<double> m_openedAt = 0;
    std::atomic<long long> m_written = 0;
    std::atomic<bool> m_stopped = false;
};

} // namespace pellora
