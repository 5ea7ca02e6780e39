/*
 * Turns a dotted store version into three numbers and back, so that versions compare by number:
 * 1.10.0 comes after 1.9.0.
 */
#include "store/StoreEntityDescriptions.h"

#include <QStringList>

namespace pellora {

std::optional<SchemaVersion> SchemaVersion::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const QString& part = parts[i];
        // Nine digits at most keep a part within int (999999999); “1..0” also splits into three
        // parts and is refused here for its empty one.
        if (part.isEmpty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            return std::nullopt;
        numbers[i] = part.toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return SchemaVersion { numbers[0], numbers[1], numbers[2] };
}

QString SchemaVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace pellora
