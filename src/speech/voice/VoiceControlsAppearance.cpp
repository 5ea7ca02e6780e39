/*
 * Derives the voice-note button's look and the microphone warning from the arguments alone, so
 * equal input gives an equal result.
 */
#include "speech/voice/VoiceControlsAppearance.h"

namespace pellora {

VoiceToolbarAppearance voiceToolbarAppearance(const VoiceAgentState& state, bool isModelReady, bool reduceMotion)
{
    if (state.isIdle()) {
        if (isModelReady)
            return {QStringLiteral("Voice Note"), QStringLiteral("mic"), false, QStringLiteral("Start voice dictation"), false};
        return {QStringLiteral("Voice Note"), QStringLiteral("mic.slash"), false,
                QStringLiteral("Download Whisper model in Settings to enable voice dictation"), false};
    }
    // Any state but idle, errors included, offers stop, whether or not the model is ready; only
    // listening pulses, and not under reduced motion.
    return {QStringLiteral("Stop Voice Note"), QStringLiteral("stop.fill"), true, QStringLiteral("Stop voice dictation"),
            state.isListening() && !reduceMotion};
}

QString microphoneWarning(const VoiceAgentState& state, float currentPowerDB)
{
    // The limit equals currentPowerDB()'s fallback value.
    if (state.isListening() && currentPowerDB <= -160.0f)
        return QStringLiteral("No sound from the microphone");
    return QString();
}

} // namespace pellora
