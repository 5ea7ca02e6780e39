#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// The order of the note list. Kept in the settings as its raw value ("notesListSort").
enum class NoteSortOrder {
    edited,  // updatedAt, newest first
    created, // createdAt, newest first
    title,   // displayTitle, ascending, by the user's locale ignoring case
};

namespace note_sort_order {

inline constexpr std::array<NoteSortOrder, 3> allCases {NoteSortOrder::edited, NoteSortOrder::created,
                                                        NoteSortOrder::title};

// "edited" / "created" / "title".
QString rawValue(NoteSortOrder order);
// Exactly the raw values (case-sensitive); any other text gives none.
std::optional<NoteSortOrder> fromRawValue(const QString& raw);

} // namespace note_sort_order
} // namespace pellora
