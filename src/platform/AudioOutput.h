#pragma once

#include <functional>
#include <memory>
#include <span>

namespace pellora {

// A stream of mono 32-bit float samples to the speakers. One writer thread at a time; stop()
// may come from any thread and ends a blocked write at once.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Prepares playback at the rate; throws AudioDeviceFailure when the device cannot be opened.
    virtual void open(int sampleRate) = 0;
    // Queues samples, blocking while the device's buffer is full. False once stopped.
    virtual bool write(std::span<const float> samples) = 0;
    // Waits until everything written has been heard. False when stopped meanwhile.
    virtual bool drain() = 0;
    // Samples heard since open(), as far as the device can tell.
    virtual long long playedSamples() = 0;
    // Silences the output at once and makes the current and every later write and drain of
    // this stream return false until the next open().
    virtual void stop() = 0;
    // Releases the device.
    virtual void close() = 0;
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

} // namespace pellora
