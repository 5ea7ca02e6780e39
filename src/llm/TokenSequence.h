#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace pellora {

using Token = int32_t;

// A marker named either by its text or by one token id of the model's vocabulary.
class TokenSequence {
public:
    // Text literals make text markers, integer literals token markers.
    TokenSequence(const QString& text) : m_value(text) {}
    TokenSequence(const char* text) : m_value(QString::fromUtf8(text)) {}
    TokenSequence(Token token) : m_value(token) {}

    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isToken() const { return std::holds_alternative<Token>(m_value); }

    // The text of a text marker; nothing for a token marker.
    std::optional<QString> stringValue() const;
    std::optional<Token> tokenValue() const;

    friend bool operator==(const TokenSequence&, const TokenSequence&) = default;

private:
    std::variant<QString, Token> m_value;
};

} // namespace pellora
