#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// How the note list is cut into sections. Kept in the settings as its raw value
// ("notesListGrouping").
enum class NoteGrouping {
    date, // pinned, then by date (or one alphabetical section in title order)
    tag,  // pinned, then by first tag, then the notes without tags
};

namespace note_grouping {

inline constexpr std::array<NoteGrouping, 2> allCases {NoteGrouping::date, NoteGrouping::tag};

// "date" / "tag".
QString rawValue(NoteGrouping grouping);
// Exactly the raw values (case-sensitive); any other text gives none.
std::optional<NoteGrouping> fromRawValue(const QString& raw);

} // namespace note_grouping
} // namespace pellora
