/*
 * Reads the variant behind a marker: each getter copies out its own alternative and gives nothing
 * when the other one is held.
 */
#include "llm/TokenSequence.h"

namespace pellora {

std::optional<QString> TokenSequence::stringValue() const
{
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    return std::nullopt;
}

std::optional<Token> TokenSequence::tokenValue() const
{
    if (const auto* token = std::get_if<Token>(&m_value))
        return *token;
    return std::nullopt;
}

} // namespace pellora
