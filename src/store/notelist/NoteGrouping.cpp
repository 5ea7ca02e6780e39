/*
 * Converts a grouping to its settings text and back, both directions using the spellings in one
 * switch.
 */
#include "store/notelist/NoteGrouping.h"

namespace pellora::note_grouping {

QString rawValue(NoteGrouping grouping)
{
    switch (grouping) {
    case NoteGrouping::date:
        return QStringLiteral("date");
    case NoteGrouping::tag:
        return QStringLiteral("tag");
    }
    // Reached only by a value outside the enumerators, which then reads as date.
    return QStringLiteral("date");
}

std::optional<NoteGrouping> fromRawValue(const QString& raw)
{
    for (NoteGrouping grouping : allCases) {
        if (rawValue(grouping) == raw)
            return grouping;
    }
    return std::nullopt;
}

} // namespace pellora::note_grouping
