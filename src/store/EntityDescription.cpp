/*
 * Finds deferred attributes and converts between SQL values and the types of record fields. Each
 * reading conversion tries the alternatives of the value in turn and ends in a default, so a
 * column of an unexpected type does not stop a load. Booleans and dates go through toInteger and
 * share its leniency.
 */
#include "store/EntityDescription.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellora {

// The pointer leads into `deferred` itself: callers may subtract the list's start to get the
// entry's position, and it lasts only as long as that list is unchanged.
const DeferredAttributeDescription* EntityDescription::deferredEntry(int attribute) const
{
    for (const auto& entry : deferred)
        if (entry.attribute == attribute)
            return &entry;
    return nullptr;
}

} // namespace pellora

namespace pellora::sql_value {

QString toText(const SqlValue& value, const QString& fallback)
{
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<qint64>(&value))
        return QString::number(*integer);
    // 17 significant digits are enough for a double to be read back exactly.
    if (const auto* real = std::get_if<double>(&value))
        return QString::number(*real, 'g', 17);
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return QString::fromUtf8(*bytes);
    return fallback;
}

std::optional<QString> toOptionalText(const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    return toText(value);
}

// A real is rounded, halves away from zero: 2.5 gives 3. Text must be a whole number once trimmed:
// " 42 " gives 42, "4.5" gives 0. NULL and bytes give 0.
qint64 toInteger(const SqlValue& value)
{
    if (const auto* integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto* real = std::get_if<double>(&value)) {
        if (!std::isfinite(*real))
            return 0;
        const double clamped = std::clamp(*real, static_cast<double>(std::numeric_limits<qint64>::min()),
                                          static_cast<double>(std::numeric_limits<qint64>::max()));
        return static_cast<qint64>(std::llround(clamped));
    }
    if (const auto* text = std::get_if<QString>(&value))
        return text->trimmed().toLongLong();
    return 0;
}

double toReal(const SqlValue& value)
{
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* integer = std::get_if<qint64>(&value))
        return static_cast<double>(*integer);
    if (const auto* text = std::get_if<QString>(&value))
        return text->trimmed().toDouble();
    return 0.0;
}

bool toBoolean(const SqlValue& value)
{
    return toInteger(value) != 0;
}

// NULL becomes the epoch itself, 1 January 1970; toOptionalDate keeps it apart as no date.
QDateTime toDate(const SqlValue& value)
{
    return QDateTime::fromMSecsSinceEpoch(toInteger(value), Qt::UTC);
}

std::optional<QDateTime> toOptionalDate(const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    return toDate(value);
}

SqlValue fromOptionalText(const std::optional<QString>& value)
{
    if (!value)
        return std::monostate {};
    return *value;
}

SqlValue fromDate(const QDateTime& value)
{
    return value.toMSecsSinceEpoch();
}

SqlValue fromOptionalDate(const std::optional<QDateTime>& value)
{
    if (!value)
        return std::monostate {};
    return fromDate(*value);
}

} // namespace pellora::sql_value
