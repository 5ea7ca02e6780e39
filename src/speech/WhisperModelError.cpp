/*
 * Each factory fixes a kind and passes it with the detail text to the one constructor, which hands
 * the base class the finished sentence too.
 */
#include "speech/WhisperModelError.h"

namespace pellora {

// describe has to stay static, as it runs before the base exists; "disk full" as a failed download
// becomes "Failed to download Whisper model: disk full".
WhisperModelError::WhisperModelError(Kind kind, const QString& message)
    : KindedError(kind, message, describe(kind, message))
{
}

WhisperModelError WhisperModelError::downloadFailed(const QString& message)
{
    return WhisperModelError(Kind::downloadFailed, message);
}

WhisperModelError WhisperModelError::initializationFailed(const QString& message)
{
    return WhisperModelError(Kind::initializationFailed, message);
}

WhisperModelError WhisperModelError::modelNotFound()
{
    return WhisperModelError(Kind::modelNotFound, {});
}

QString WhisperModelError::describe(Kind kind, const QString& message)
{
    switch (kind) {
    case Kind::downloadFailed:
        return QStringLiteral("Failed to download Whisper model: ") + message;
    case Kind::initializationFailed:
        return QStringLiteral("Failed to initialize Whisper model: ") + message;
    case Kind::modelNotFound:
        return QStringLiteral("Whisper model not found");
    }
    // Only a value outside the enumerators gets here.
    return {};
}

} // namespace pellora
