#pragma once

#include "speech/voice/VoiceAgentState.h"

#include <QString>

namespace pellora {

// What the main window's voice-note button shows for the dialogue's state and the model's
// presence on disk.
struct VoiceToolbarAppearance {
    QString title;
    QString symbol;
    bool red = false;   // the stop look; the ordinary text colour otherwise
    QString help;       // the tooltip
    bool pulses = false;

    friend bool operator==(const VoiceToolbarAppearance&, const VoiceToolbarAppearance&) = default;
};

VoiceToolbarAppearance voiceToolbarAppearance(const VoiceAgentState& state, bool isModelReady, bool reduceMotion);

// The overlay's microphone line: "No sound from the microphone" while listening to a microphone
// whose latest block was digital silence (or nothing arrived yet), else empty.
QString microphoneWarning(const VoiceAgentState& state, float currentPowerDB);

} // namespace pellora
