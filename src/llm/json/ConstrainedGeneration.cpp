/*
 * Walks the top-level fields of a schema in order, writing the fixed JSON text and calling on one
 * JsonValueGenerator for the values. The prompt has to be prefilled before the first brace is
 * written, because the written and sampled tokens continue from it. The text gathers in one string
 * that the generator appends to. startTokens serves the optional fields, where the model first
 * picks between null and a value.
 */
#include "llm/json/ConstrainedGeneration.h"

#include "base/Text.h"
#include "llm/LLMError.h"
#include "llm/json/SchemaField.h"

#include <QJsonDocument>

namespace pellora {

namespace {

// A text without a token is skipped, so a finished set can be smaller than the list of texts, or
// even empty.
void insertFirstToken(TokenSet& set, JsonValueGenerator& generator, const QString& text)
{
    if (const auto token = generator.firstToken(text))
        set.insert(*token);
}

} // namespace

TokenSet startTokens(JsonValueGenerator& generator, const JSONFieldType& type)
{
    TokenSet tokens;
    switch (type.kind()) {
    case JSONFieldType::Kind::string:
        insertFirstToken(tokens, generator, QStringLiteral("\""));
        break;
    case JSONFieldType::Kind::array:
        insertFirstToken(tokens, generator, QStringLiteral("["));
        break;
    case JSONFieldType::Kind::integer:
    case JSONFieldType::Kind::number:
        // A JSON number begins with a digit or a minus, never with a plus sign or a decimal point.
        for (QChar c : QStringLiteral("0123456789-"))
            insertFirstToken(tokens, generator, QString(c));
        break;
    case JSONFieldType::Kind::boolean:
        insertFirstToken(tokens, generator, QStringLiteral("true"));
        insertFirstToken(tokens, generator, QStringLiteral("false"));
        break;
    case JSONFieldType::Kind::object:
        insertFirstToken(tokens, generator, QStringLiteral("{"));
        break;
    }
    return tokens;
}

QString generateWithConstraints(LLMCore& core, const QString& prompt, const QString& jsonSchema, ThinkingMode)
{
    core.debugLastGeneratedTokens().clear();
    if (!core.prefillPrompt(prompt))
        throw LLMFailure(LLMError::contextCreationFailed);
    const std::optional<std::vector<SchemaField>> fields = parseSchema(jsonSchema);
    if (!fields)
        throw LLMFailure(LLMError::contextCreationFailed);
    if (core.backend().hasSampler())
        core.backend().resetSampler();

    // parseSchema has read the same text as an object already.
    const QJsonObject schema = QJsonDocument::fromJson(jsonSchema.toUtf8()).object();

    QString output;
    JsonValueGenerator generator(core, output);
    generator.write(QStringLiteral("{"));
    for (size_t i = 0; i < fields->size(); ++i) {
        const SchemaField& field = (*fields)[i];
        // The name comes from the schema and may itself hold a quote mark or backslash, hence the
        // escaping.
        generator.write(QLatin1Char('"') + JsonValueGenerator::escaped(field.name) + QStringLiteral("\":"));

        bool writtenAsNull = false;
        if (!field.required) {
            // When no token can be found for null, the field is handled like a required one.
            const std::optional<Token> null = generator.firstToken(QStringLiteral("null"));
            TokenSet allowed = startTokens(generator, field.type);
            if (null)
                allowed.insert(*null);
            // A token other than null is only a decision: the value writes its own first token.
            if (null && generator.sample(allowed) == *null) {
                // The sampled token was not accepted, so the whole literal is written here, even
                // when the vocabulary splits it into several tokens.
                generator.write(QStringLiteral("null"));
                writtenAsNull = true;
            }
        }
        // Sampling the end token also leads here: it differs from null, so the optional field gets
        // a value.
        if (!writtenAsNull) {
            const std::optional<QJsonObject> property = propertySchema(field.name, schema);
            if (field.type.kind() == JSONFieldType::Kind::array) {
                // For an array the generator expects the schema of one item, not that of the
                // array; it stays empty when "items" is missing or not an object.
                std::optional<QJsonObject> items;
                if (property && property->value(QLatin1String("items")).isObject())
                    items = property->value(QLatin1String("items")).toObject();
                generator.generate(field.type, items);
            } else {
                generator.generate(field.type, property);
            }
        }
        if (i + 1 < fields->size())
            generator.write(QStringLiteral(","));
    }
    generator.write(QStringLiteral("}"));
    return text::trimmedWhitespaceAndNewlines(output);
}

} // namespace pellora
