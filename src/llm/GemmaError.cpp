/*
 * Builds the chat model's errors and the sentence shown for each. The named factories are the way
 * in: they fill only the fields their kind uses and call the private constructor, which has
 * describe() compose the full text for the base class.
 */
#include "llm/GemmaError.h"

#include <utility>

namespace pellora {

// The base class is initialised before the members, so describe() reads available and required
// while they still hold their text; the moves come afterwards.
GemmaError::GemmaError(Kind kind, const QString& message, QString available, QString required)
    : KindedError(kind, message, describe(kind, message, available, required))
    , m_available(std::move(available))
    , m_required(std::move(required))
{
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

QString GemmaError::describe(Kind kind, const QString& message, const QString& available, const QString& required)
{
    switch (kind) {
    case Kind::loadFailed:
        return QStringLiteral("Failed to load model: ") + message;
    case Kind::generationFailed:
        return QStringLiteral("Text generation failed: ") + message;
    case Kind::insufficientMemory:
        // With "4.0 GB" and "6 GB" this reads "Device has 4.0 GB RAM but 6 GB is required", so
        // both sizes must arrive with their unit.
        return QStringLiteral("This device doesn't have enough memory for AI chat. Device has ") + available
            + QStringLiteral(" RAM but ") + required
            + QStringLiteral(" is required. AI chat works on devices with more RAM.");
    case Kind::modelNotFound:
        return QStringLiteral("Gemma model not found. Please download it first.");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace pellora
