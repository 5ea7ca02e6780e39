#include "llm/GemmaError.h"

#include <utility>

namespace pellora {

GemmaError::GemmaError(Kind kind, QString message, QString available, QString required)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_available(std::move(available))
    , m_required(std::move(required))
{
    m_utf8 = errorDescription().toUtf8();
}

GemmaError GemmaError::loadFailed(const QString& message)
{
    return GemmaError(Kind::loadFailed, message, {}, {});
}

GemmaError GemmaError::generationFailed(const QString& message)
{
    return GemmaError(Kind::generationFailed, message, {}, {});
}

GemmaError GemmaError::insufficientMemory(const QString& available, const QString& required)
{
    return GemmaError(Kind::insufficientMemory, {}, available, required);
}

GemmaError GemmaError::modelNotFound()
{
    return GemmaError(Kind::modelNotFound, {}, {}, {});
}

QString GemmaError::errorDescription() const
{
    switch (m_kind) {
    case Kind::loadFailed:
        return QStringLiteral("Failed to load model: ") + m_message;
    case Kind::generationFailed:
        return QStringLiteral("Text generation failed: ") + m_message;
    case Kind::insufficientMemory:
        return QStringLiteral("This device doesn't have enough memory for AI chat. Device has ") + m_available
            + QStringLiteral(" RAM but ") + m_required
            + QStringLiteral(" is required. AI chat works on devices with more RAM.");
    case Kind::modelNotFound:
        return QStringLiteral("Gemma model not found. Please download it first.");
    }
    return {};
}

} // namespace pellora
