/*
 * Builds the errors of voice recording: a named factory picks the kind, the private constructor
 * turns kind and message into a user sentence through describe(), and the KindedError base
 * receives all three. Only transcriptionFailed carries a message of its own.
 */
#include "speech/WhisperTranscriptionError.h"

namespace pellora {

// describe() is static, so it may be called here, before the base class has been constructed.
WhisperTranscriptionError::WhisperTranscriptionError(Kind kind, const QString& message)
    : KindedError(kind, message, describe(kind, message))
{
}

WhisperTranscriptionError WhisperTranscriptionError::transcriptionFailed(const QString& message)
{
    return WhisperTranscriptionError(Kind::transcriptionFailed, message);
}

WhisperTranscriptionError WhisperTranscriptionError::audioEngineSetupFailed()
{
    return WhisperTranscriptionError(Kind::audioEngineSetupFailed);
}

WhisperTranscriptionError WhisperTranscriptionError::notRecording()
{
    return WhisperTranscriptionError(Kind::notRecording);
}

WhisperTranscriptionError WhisperTranscriptionError::modelNotLoaded()
{
    return WhisperTranscriptionError(Kind::modelNotLoaded);
}

WhisperTranscriptionError WhisperTranscriptionError::microphonePermissionDenied()
{
    return WhisperTranscriptionError(Kind::microphonePermissionDenied);
}

QString WhisperTranscriptionError::describe(Kind kind, const QString& message)
{
    switch (kind) {
    case Kind::transcriptionFailed:
        return QStringLiteral("Transcription failed: ") + message;
    case Kind::audioEngineSetupFailed:
        return QStringLiteral("Failed to set up audio recording");
    case Kind::notRecording:
        return QStringLiteral("Not currently recording");
    case Kind::modelNotLoaded:
        return QStringLiteral("Whisper model is not loaded");
    case Kind::microphonePermissionDenied:
        return QStringLiteral("Microphone access is required for voice dictation");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added kind.
    return {};
}

} // namespace pellora
