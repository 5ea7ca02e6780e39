/*
 * Turns a JSON schema text into the flat, ordered list of members to generate, and looks up one
 * property's schema by name. parseSchema settles the order of the names first, then gives each
 * property to topLevelType and drops those that yield no type. Nested objects are not followed:
 * such a member is only marked as an object. Nothing here reports a reason, so unusable input
 * shows as nullopt or as a shorter list.
 */
#include "llm/json/SchemaField.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace pellora {

namespace {

// The top-level type of a property schema; none when the member cannot be written.
std::optional<JSONFieldType> topLevelType(const QJsonObject& property)
{
    // A list of texts under "enum" decides the type before "type" is read, so a property with an
    // enum needs no "type" at all.
    if (auto values = jsonTextList(property.value(QLatin1String("enum"))))
        return JSONFieldType::string(std::move(values));
    const QString type = property.value(QLatin1String("type")).toString();
    if (type == QLatin1String("string"))
        return JSONFieldType::string();
    if (type == QLatin1String("integer"))
        return JSONFieldType::integer();
    if (type == QLatin1String("number"))
        return JSONFieldType::number();
    if (type == QLatin1String("boolean"))
        return JSONFieldType::boolean();
    if (type == QLatin1String("object"))
        return JSONFieldType::object();
    if (type != QLatin1String("array"))
        return std::nullopt;

    // An array is usable only when "items" is an object with one of the five element types below;
    // an array of arrays falls through to the last return.
    const QJsonValue items = property.value(QLatin1String("items"));
    if (!items.isObject())
        return std::nullopt;
    const QJsonObject itemSchema = items.toObject();
    const QString itemType = itemSchema.value(QLatin1String("type")).toString();
    // Unlike at the top level, the enum of the items counts only when their type is "string".
    if (itemType == QLatin1String("string"))
        return JSONFieldType::array(JSONFieldType::string(jsonTextList(itemSchema.value(QLatin1String("enum")))));
    if (itemType == QLatin1String("integer"))
        return JSONFieldType::array(JSONFieldType::integer());
    if (itemType == QLatin1String("number"))
        return JSONFieldType::array(JSONFieldType::number());
    if (itemType == QLatin1String("boolean"))
        return JSONFieldType::array(JSONFieldType::boolean());
    if (itemType == QLatin1String("object"))
        return JSONFieldType::array(JSONFieldType::object());
    return std::nullopt;
}

} // namespace

std::optional<std::vector<SchemaField>> parseSchema(const QString& schemaText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(schemaText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject schema = document.object();
    const QJsonValue propertiesValue = schema.value(QLatin1String("properties"));
    if (!propertiesValue.isObject())
        return std::nullopt;
    const QJsonObject properties = propertiesValue.toObject();

    QStringList names;
    // The listed order is taken as it stands: a property missing from the list is left out, and a
    // name listed twice gives two fields.
    if (auto ordered = jsonTextList(schema.value(QLatin1String("ordered_keys")))) {
        names = *ordered;
    } else {
        names = properties.keys();
        // Code-point order: UTF-16 order differs from it only above the surrogates.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            // U+FF5E sorts before U+1F600 here, whereas UTF-16 would compare 0xFF5E with the
            // surrogate 0xD83D and swap them.
            return a.toUcs4() < b.toUcs4();
        });
    }
    const QStringList required = jsonTextList(schema.value(QLatin1String("required"))).value_or(QStringList());

    std::vector<SchemaField> fields;
    for (const QString& name : names) {
        const QJsonValue property = properties.value(name);
        // A name from "ordered_keys" without a property gives an undefined value, which is skipped
        // here too.
        if (!property.isObject())
            continue;
        std::optional<JSONFieldType> type = topLevelType(property.toObject());
        if (!type)
            continue;
        fields.push_back({name, std::move(*type), required.contains(name)});
    }
    return fields;
}

std::optional<QJsonObject> propertySchema(const QString& name, const QJsonObject& schema)
{
    const QJsonValue properties = schema.value(QLatin1String("properties"));
    if (!properties.isObject())
        return std::nullopt;
    const QJsonValue property = properties.toObject().value(name);
    if (!property.isObject())
        return std::nullopt;
    return property.toObject();
}

} // namespace pellora
