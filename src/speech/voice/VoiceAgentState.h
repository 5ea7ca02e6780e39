#pragma once

#include <QString>

#include <optional>

namespace pellora {

// The two ways of making a voice note: one dictated take, or a spoken dialogue asking for a
// title, the body, tags and a colour.
enum class VoiceNoteStyle { quick, guided };

QString rawValue(VoiceNoteStyle style);
std::optional<VoiceNoteStyle> voiceNoteStyleFromRaw(const QString& raw);
// The style chosen in the settings: guided only when "voiceNoteStyle" holds exactly "guided".
VoiceNoteStyle currentVoiceNoteStyle();

// Where the voice-note dialogue is. Two states are equal when they are the same kind and, for an
// error, carry the same message.
struct VoiceAgentState {
    enum class Kind {
        error,
        idle,
        greeting,
        listeningTitle,
        processingTitle,
        confirmTitle,
        listeningBody,
        processingBody,
        confirmBody,
        listeningCommand,
        processingCommand,
        saving,
    };

    Kind kind = Kind::idle;
    QString message; // error only

    static VoiceAgentState of(Kind kind) { return {kind, {}}; }
    static VoiceAgentState error(const QString& message) { return {Kind::error, message}; }

    bool isIdle() const { return kind == Kind::idle; }
    bool isError() const { return kind == Kind::error; }
    bool isListening() const;
    // Transcribing, carrying out a command or saving.
    bool isWorking() const;
    // The processing partner of a listening state; the state itself otherwise.
    VoiceAgentState processingPartner() const;
    // The status line of the guided style (and of the quick style where it has no text of its own).
    QString statusText() const;

    friend bool operator==(const VoiceAgentState&, const VoiceAgentState&) = default;
};

// The overlay's status line for a state in a style.
QString voiceAgentStatusText(const VoiceAgentState& state, VoiceNoteStyle style);

} // namespace pellora
