/*
 * Declares an error type whose private constructor leaves the static factories as the way to build
 * one from a kind, so that a missing model cannot be given a detail text.
 */
#pragma once

#include "base/KindedError.h"

#include <QString>

namespace pellora {

enum class WhisperModelErrorKind { downloadFailed, initializationFailed, modelNotFound };

// The speech-model service's errors, each with its sentence for the user.
class WhisperModelError : public KindedError<WhisperModelError, WhisperModelErrorKind> {
public:
    using Kind = WhisperModelErrorKind;

    static WhisperModelError downloadFailed(const QString& message);
    static WhisperModelError initializationFailed(const QString& message);
    static WhisperModelError modelNotFound();

    QString message() const { return text(); }
    // Composes the sentence anew through describe, the same function the constructor uses.
    QString errorDescription() const { return describe(kind(), text()); }

private:
    WhisperModelError(Kind kind, const QString& message);
    static QString describe(Kind kind, const QString& message);
};

} // namespace pellora
