/*
 * Names an LLMFailure's error with string literals, so what() allocates nothing and cannot throw.
 */
#include "llm/LLMError.h"

namespace pellora {

const char* LLMFailure::what() const noexcept
{
    switch (m_error) {
    case LLMError::modelLoadFailed: return "modelLoadFailed";
    case LLMError::contextCreationFailed: return "contextCreationFailed";
    case LLMError::tokenizationFailed: return "tokenizationFailed";
    case LLMError::decodingFailed: return "decodingFailed";
    case LLMError::inputTooLong: return "inputTooLong";
    case LLMError::decodeFailed: return "decodeFailed";
    case LLMError::embeddingsFailed: return "embeddingsFailed";
    }
    // Reached only by a value cast from outside the enumerators; the switch covers each one.
    return "LLMError";
}

} // namespace pellora
