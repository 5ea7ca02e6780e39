/*
 * Declares the kinds of voice recording error and the class that pairs a kind with its user
 * sentence; callers create errors through the static factories.
 */
#pragma once

#include "base/KindedError.h"

#include <QString>

namespace pellora {

enum class WhisperTranscriptionErrorKind {
    transcriptionFailed,
    audioEngineSetupFailed,
    notRecording,
    modelNotLoaded,
    microphonePermissionDenied,
};

// The voice recording's own errors, each with its sentence for the user.
class WhisperTranscriptionError : public KindedError<WhisperTranscriptionError, WhisperTranscriptionErrorKind> {
public:
    using Kind = WhisperTranscriptionErrorKind;

    static WhisperTranscriptionError transcriptionFailed(const QString& message);
    static WhisperTranscriptionError audioEngineSetupFailed();
    static WhisperTranscriptionError notRecording();
    static WhisperTranscriptionError modelNotLoaded();
    static WhisperTranscriptionError microphonePermissionDenied();

    // Builds the sentence anew with the same describe() the constructor uses, so both wordings
    // change together.
    QString errorDescription() const { return describe(kind(), text()); }

private:
    // The message defaults to empty because four of the five kinds have a fixed sentence.
    WhisperTranscriptionError(Kind kind, const QString& message = {});
    static QString describe(Kind kind, const QString& message);
};

} // namespace pellora
