// What the voice-note button and the overlay's microphone line show, state by state.
#include "speech/voice/VoiceControlsAppearance.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = VoiceAgentState::Kind;

// Checks two pure mappings from the voice-note state: the toolbar button's look, which also
// depends on the model and on reduced motion, and the microphone warning, which also depends on
// the sound level. Both tests pass values in and compare the result.
TEST(VoiceToolbarAppearance, followsTheStateAndTheModel)
{
    const VoiceToolbarAppearance start{"Voice Note", "mic", false, "Start voice dictation", false};
    const VoiceToolbarAppearance noModel{"Voice Note", "mic.slash", false,
                                         "Download Whisper model in Settings to enable voice dictation", false};
    const VoiceToolbarAppearance stopPulsing{"Stop Voice Note", "stop.fill", true, "Stop voice dictation", true};
    const VoiceToolbarAppearance stopStill{"Stop Voice Note", "stop.fill", true, "Stop voice dictation", false};
    // Each row gives the state, whether the model is ready, whether motion is reduced, and the
    // expected look. A missing model matters only when idle: listening without one still offers to
    // stop. The button pulses only while listening, and reduced motion turns that off.
    const std::tuple<VoiceAgentState, bool, bool, VoiceToolbarAppearance> rows[] = {
        {VoiceAgentState::of(Kind::idle), true, false, start},
        {VoiceAgentState::of(Kind::idle), false, false, noModel},
        {VoiceAgentState::of(Kind::listeningBody), false, false, stopPulsing},
        {VoiceAgentState::of(Kind::listeningCommand), true, true, stopStill},
        {VoiceAgentState::of(Kind::greeting), true, false, stopStill},
        {VoiceAgentState::of(Kind::confirmTitle), true, false, stopStill},
        {VoiceAgentState::of(Kind::processingBody), true, false, stopStill},
        {VoiceAgentState::error("Recording failed: x"), false, false, stopStill},
    };
    for (const auto& [state, ready, reduceMotion, expected] : rows)
        EXPECT_EQ(voiceToolbarAppearance(state, ready, reduceMotion), expected) << int(state.kind) << ready;
}

// The limit of -160 is included: -160 and -200 warn, -159.9 does not. Outside the listening states
// the same level gives an empty string.
TEST(MicrophoneWarning, onlyWhileListeningToDigitalSilence)
{
    const QString warning = QStringLiteral("No sound from the microphone");
    EXPECT_EQ(microphoneWarning(VoiceAgentState::of(Kind::listeningTitle), -160.0f), warning);
    EXPECT_EQ(microphoneWarning(VoiceAgentState::of(Kind::listeningBody), -200.0f), warning);
    EXPECT_EQ(microphoneWarning(VoiceAgentState::of(Kind::listeningBody), -159.9f), QString());
    EXPECT_EQ(microphoneWarning(VoiceAgentState::of(Kind::processingBody), -160.0f), QString());
    EXPECT_EQ(microphoneWarning(VoiceAgentState::of(Kind::greeting), -160.0f), QString());
}

} // namespace
} // namespace pellora
