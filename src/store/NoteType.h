#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// The kind of a note. Stored in Note::noteTypeRaw as its raw value.
enum class NoteType {
    sticky,
    minutes,
};

namespace note_type {

inline constexpr std::array<NoteType, 2> allCases { NoteType::sticky, NoteType::minutes };

// "sticky" / "minutes".
QString rawValue(NoteType type);
// Exactly the raw values; any other text gives none.
std::optional<NoteType> fromRawValue(const QString& raw);
// "Sticky Note" / "Meeting Minutes".
QString displayName(NoteType type);

} // namespace note_type
} // namespace pellora
