#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

// A microphone as the sound server lists it.
struct AudioInputDevice {
    uint32_t deviceID = 0;
    QString name;          // what the user sees
    QByteArray sourceName; // the server's own name for it
};

// Live capture of 16 kHz mono 32-bit float samples, the format every listener in the app
// wants; the sound server converts whatever the device delivers.
class AudioCapture {
public:
    // Each newly captured block, on the capture's own thread.
    using BlockCallback = std::function<void(std::span<const float> samples)>;

    virtual ~AudioCapture() = default;

    // The microphones, in the server's order. The monitors of the outputs (what the speakers
    // play) are never listed: they are not microphones.
    virtual std::vector<AudioInputDevice> inputDevices() = 0;
    // Starts capturing from the device, or without one from the default microphone (never a
    // monitor). Throws AudioDeviceFailure when capture cannot start.
    virtual void start(const std::optional<AudioInputDevice>& device, BlockCallback onBlock) = 0;
    // Ends the capture; once it returns no block callback runs any more. Harmless when idle.
    virtual void stop() = 0;
};

using AudioCaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

} // namespace pellora
