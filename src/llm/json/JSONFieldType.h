#pragma once

#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace pellora {

// The kind of one JSON value the constrained generation writes.
class JSONFieldType {
public:
    enum class Kind { string, array, integer, number, boolean, object };

    // A quoted string, or one of the values when there are any.
    static JSONFieldType string(std::optional<QStringList> values = std::nullopt);
    // An array of one to five elements of the element type.
    static JSONFieldType array(const JSONFieldType& element);
    static JSONFieldType integer() { return JSONFieldType(Kind::integer); }
    static JSONFieldType number() { return JSONFieldType(Kind::number); }
    static JSONFieldType boolean() { return JSONFieldType(Kind::boolean); }
    static JSONFieldType object() { return JSONFieldType(Kind::object); }

    // The type of a nested schema: "enum" gives a string with those values; "integer", "number",
    // "boolean" and "object" their kinds; anything else a free string.
    static JSONFieldType of(const QJsonObject& schema);

    Kind kind() const { return m_kind; }
    // The allowed values of a string.
    const std::optional<QStringList>& values() const { return m_values; }
    // The element type of an array; none for the other kinds.
    const JSONFieldType* element() const { return m_element.get(); }

    friend bool operator==(const JSONFieldType& a, const JSONFieldType& b);

private:
    explicit JSONFieldType(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<QStringList> m_values;
    std::shared_ptr<const JSONFieldType> m_element;
};

// The texts of a JSON list when every element is a text; none otherwise.
std::optional<QStringList> jsonTextList(const QJsonValue& value);

} // namespace pellora
