/*
 * Converts note kinds to and from their stored text, and to translated names for display.
 */
#include "store/NoteType.h"

#include <QCoreApplication>

namespace pellora::note_type {

QString rawValue(NoteType type)
{
    return type == NoteType::minutes ? QStringLiteral("minutes") : QStringLiteral("sticky");
}

std::optional<NoteType> fromRawValue(const QString& raw)
{
    // Compares with rawValue itself, so reading and writing share one mapping; a kind left out of
    // allCases is not recognised.
    for (const NoteType type : allCases)
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString displayName(NoteType type)
{
    return type == NoteType::minutes ? QCoreApplication::translate("NoteType", "Meeting Minutes")
                                     : QCoreApplication::translate("NoteType", "Sticky Note");
}

} // namespace pellora::note_type
