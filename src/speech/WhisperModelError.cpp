#include "speech/WhisperModelError.h"

namespace pellora {

WhisperModelError::WhisperModelError(Kind kind, const QString& message)
    : m_kind(kind)
    , m_message(message)
{
    m_utf8 = errorDescription().toUtf8();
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

QString WhisperModelError::errorDescription() const
{
    switch (m_kind) {
    case Kind::downloadFailed:
        return QStringLiteral("Failed to download Whisper model: ") + m_message;
    case Kind::initializationFailed:
        return QStringLiteral("Failed to initialize Whisper model: ") + m_message;
    case Kind::modelNotFound:
        return QStringLiteral("Whisper model not found");
    }
    return {};
}

} // namespace pellora
