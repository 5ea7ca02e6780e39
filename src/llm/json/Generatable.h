#pragma once

#include <QJsonObject>
#include <QString>

#include <concepts>
#include <optional>

namespace pellora {

// A record type that a structured reply can be asked for: it names its JSON schema (in the form
// generateWithConstraints reads) and converts itself from and to a JSON object whose member names
// are its field names. fromJson gives none when the object does not fit the type.
template <typename T>
concept Generatable = requires(const T& value, const QJsonObject& json) {
    { T::jsonSchema() } -> std::convertible_to<QString>;
    { T::fromJson(json) } -> std::same_as<std::optional<T>>;
    { value.toJson() } -> std::convertible_to<QJsonObject>;
};

// A structured reply: the decoded record and the JSON text it was decoded from.
template <typename T>
struct StructuredOutput {
    StructuredOutput(T v, QString raw) : value(std::move(v)), rawOutput(std::move(raw)) {}

    const T value;
    const QString rawOutput;
};

} // namespace pellora
