/*
 * Turns recorder kinds and errors into text: fixed identifiers for the kinds, full sentences for
 * the errors, which the display also uses for its sound server warning.
 */
#include "meeting/MeetingRecorderState.h"

namespace pellora {

QString debugName(MeetingRecorderState::Kind kind)
{
    using K = MeetingRecorderState::Kind;
    // Without a default label, compilers can warn when a new kind has no case here.
    switch (kind) {
    case K::transcribingFile: return QStringLiteral("transcribingFile");
    case K::failed: return QStringLiteral("failed");
    case K::idle: return QStringLiteral("idle");
    case K::starting: return QStringLiteral("starting");
    case K::recording: return QStringLiteral("recording");
    case K::paused: return QStringLiteral("paused");
    case K::finishing: return QStringLiteral("finishing");
    }
    return {};
}

QString localizedDescription(MeetingRecorderError error)
{
    switch (error) {
    case MeetingRecorderError::unsupported:
        return QStringLiteral("Recording calls needs a running sound server (PulseAudio or PipeWire).");
    case MeetingRecorderError::modelNotDownloaded:
        return QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice first.");
    case MeetingRecorderError::modelNotLoaded:
        return QStringLiteral("The Whisper model couldn't be loaded.");
    case MeetingRecorderError::noAudioTrack:
        return QStringLiteral("That file has no audio.");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

} // namespace pellora
