/*
 * Converts sort orders to the text kept in the settings and back; reading compares against
 * rawValue() itself, so the two directions cannot disagree.
 */
#include "store/notelist/NoteSortOrder.h"

namespace pellora::note_sort_order {

QString rawValue(NoteSortOrder order)
{
    switch (order) {
    case NoteSortOrder::edited:
        return QStringLiteral("edited");
    case NoteSortOrder::created:
        return QStringLiteral("created");
    case NoteSortOrder::title:
        return QStringLiteral("title");
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return QStringLiteral("edited");
}

std::optional<NoteSortOrder> fromRawValue(const QString& raw)
{
    for (NoteSortOrder order : allCases) {
        if (rawValue(order) == raw)
            return order;
    }
    return std::nullopt;
}

} // namespace pellora::note_sort_order
