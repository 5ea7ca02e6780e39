#pragma once

#include "platform/AudioCapture.h"
#include "platform/AudioOutput.h"

#include <QString>

#include <memory>

namespace pellora {

// The PulseAudio (or PipeWire-Pulse) layers behind the audio interfaces.
class PulseAudio {
public:
    enum class CaptureTarget {
        microphone,   // a source that is not a monitor
        systemOutput, // the default output's monitor: what the speakers play
    };

    // The application name the server shows for our streams.
    static inline const QString clientName = QStringLiteral("Pellora AI");

    // A capture of the target. For systemOutput, start() ignores the device it is given, and a
    // failure names the step that failed and the server's error code.
    static std::unique_ptr<AudioCapture> makeCapture(CaptureTarget target = CaptureTarget::microphone);
    static std::unique_ptr<AudioOutput> makeOutput();
    // Whether a sound server answers at all.
    static bool isServerAvailable();
};

} // namespace pellora
