/*
 * Gives each failure code a fixed name as static text, so what() allocates nothing and can keep
 * its noexcept promise.
 */
#include "llm/json/StructuredOutputError.h"

namespace pellora {

const char* StructuredOutputFailure::what() const noexcept
{
    switch (m_error) {
    case StructuredOutputError::invalidJSON:
        return "invalidJSON";
    case StructuredOutputError::schemaMismatch:
        return "schemaMismatch";
    case StructuredOutputError::decodingFailed:
        return "decodingFailed";
    }
    return "StructuredOutputError";
}

} // namespace pellora
