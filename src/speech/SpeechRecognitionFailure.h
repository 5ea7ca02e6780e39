#pragma once

#include "base/KindedError.h"

#include <QString>

namespace pellora {

enum class SpeechRecognitionFailureKind {
    loadFailed,          // the model folder holds no usable speech model
    transcriptionFailed, // the recogniser could not finish the audio
    cancelled,           // the recogniser was released or stopped before the audio was done
};

// Why loading a recogniser or transcribing with it did not succeed, with the sentence a view
// shows (its localized description).
class SpeechRecognitionFailure : public KindedError<SpeechRecognitionFailure, SpeechRecognitionFailureKind> {
public:
    using Kind = SpeechRecognitionFailureKind;

    static SpeechRecognitionFailure loadFailed(const QString& sentence);
    static SpeechRecognitionFailure transcriptionFailed(const QString& sentence);
    static SpeechRecognitionFailure cancelled();

    QString localizedDescription() const { return text(); }

private:
    SpeechRecognitionFailure(Kind kind, const QString& sentence) : KindedError(kind, sentence) {}
};

} // namespace pellora
