/*
 * Builds and compares the value types that steer the generation. A nested schema is read by of,
 * which uses jsonTextList to recognise a list of allowed texts before it looks at the type name.
 */
#include "llm/json/JSONFieldType.h"

#include <QJsonArray>

namespace pellora {

// One element of another type rejects the whole list, while an empty array gives an empty list
// rather than none.
std::optional<QStringList> jsonTextList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

JSONFieldType JSONFieldType::string(std::optional<QStringList> values)
{
    JSONFieldType type(Kind::string);
    type.m_values = std::move(values);
    return type;
}

JSONFieldType JSONFieldType::array(const JSONFieldType& element)
{
    JSONFieldType type(Kind::array);
    // The element is copied to the heap because a type cannot hold itself by value; copies of the
    // array type share that constant element.
    type.m_element = std::make_shared<const JSONFieldType>(element);
    return type;
}

JSONFieldType JSONFieldType::of(const QJsonObject& schema)
{
    // A text "enum" wins over "type": {"type":"integer","enum":["a"]} becomes a string limited to
    // "a".
    if (auto values = jsonTextList(schema.value(QLatin1String("enum"))))
        return string(std::move(values));
    const QString type = schema.value(QLatin1String("type")).toString();
    if (type == QLatin1String("integer"))
        return integer();
    if (type == QLatin1String("number"))
        return number();
    if (type == QLatin1String("boolean"))
        return boolean();
    if (type == QLatin1String("object"))
        return object();
    return string();
}

bool operator==(const JSONFieldType& a, const JSONFieldType& b)
{
    if (a.m_kind != b.m_kind || a.m_values != b.m_values)
        return false;
    // With an element missing on either side, the pointers are equal only if both are null;
    // otherwise the elements are compared by content, level by level.
    if (!a.m_element || !b.m_element)
        return a.m_element == b.m_element;
    return *a.m_element == *b.m_element;
}

} // namespace pellora
