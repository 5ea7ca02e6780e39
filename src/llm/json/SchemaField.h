#pragma once

#include "llm/json/JSONFieldType.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace pellora {

// One top-level member of the object the constrained generation writes.
struct SchemaField {
    QString name;
    JSONFieldType type;
    // Listed in the schema's "required"; a member that is not may be written as null.
    bool required = false;

    friend bool operator==(const SchemaField&, const SchemaField&) = default;
};

// The top-level members of a schema text in the order they are written: "ordered_keys" when it
// is a list of texts, otherwise the names of "properties" in code-point order. Members whose
// property schema is not an object, or whose type is missing, unknown or an array of arrays, are
// left out. None when the text is not a JSON object with a "properties" object.
std::optional<std::vector<SchemaField>> parseSchema(const QString& schemaText);

// The schema object's "properties" member of that name, when both are objects.
std::optional<QJsonObject> propertySchema(const QString& name, const QJsonObject& schema);

} // namespace pellora
