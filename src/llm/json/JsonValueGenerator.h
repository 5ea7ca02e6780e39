#pragma once

#include "llm/LLMCore.h"
#include "llm/Utf8Accumulator.h"
#include "llm/json/JSONFieldType.h"
#include "llm/json/JsonTokenSets.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <vector>

namespace pellora {

// Writes JSON values into an output text token by token on the engine's thread. Every mark
// (quote marks, brackets, braces, commas, member names, completing zeros) is written by the
// generator; the model only chooses the tokens of the content, each time from the tokens that
// keep the text on its way to valid JSON. Limits: 128 tokens per string, 19 characters per
// integer, 32 per number, one to five elements per array.
//
// Every operation may throw LLMFailure: decodingFailed when the context refuses a token (for
// example once it is full), tokenizationFailed when the vocabulary cannot write digits.
class JsonValueGenerator {
public:
    static constexpr int maxStringTokens = 128;
    static constexpr int maxIntegerCharacters = 19;
    static constexpr int maxNumberCharacters = 32;
    static constexpr int maxArrayElements = 5;

    JsonValueGenerator(LLMCore& core, QString& output);

    // The token whose text is exactly the mark: the tokenizer's own when its encoding holds one
    // (a tokenizer may put a space in front of a text, giving " {" instead of "{"), else one of the
    // vocabulary. None when the vocabulary has no such token.
    std::optional<Token> markToken(const QString& mark);
    // The mark's token, or else the first token of its encoding; none when it encodes to nothing.
    std::optional<Token> firstToken(const QString& text);
    // The tokens that write exactly the text, when the tokenizer can give them; otherwise its plain
    // encoding (which may begin with a space).
    std::vector<Token> tokensWriting(const QString& text);

    // Accepts the tokens of the text, in order.
    void write(const QString& text);
    void accept(Token token);
    Token sample(const TokenSet& allowed);

    void generateString(const std::optional<QStringList>& values);
    void generateEnum(const QStringList& values);
    void generateInteger();
    void generateNumber();
    void generateBoolean();
    void generateObject(const std::optional<QJsonObject>& schema);
    void generateValue(const QJsonObject& propertySchema);
    void generateArray(const JSONFieldType& elementType, const std::optional<QJsonObject>& itemSchema);
    // One value of a type; objects follow the schema.
    void generate(const JSONFieldType& type, const std::optional<QJsonObject>& schema);

    // The text between the quote marks of a JSON string holding the text.
    static QString escaped(const QString& text);

private:
    struct StringSets;
    const StringSets& stringSets();
    QString textOf(const std::vector<Token>& tokens);
    void generateDigits(bool allowFraction);

    LLMCore& m_core;
    QString& m_output;
    Utf8Accumulator m_pieces;
    std::unordered_map<QString, std::optional<Token>> m_markTokens;
    std::shared_ptr<const StringSets> m_stringSets;
};

} // namespace pellora
