#pragma once

#include "store/notelist/DayCalendar.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace pellora {

class Note;

// The small texts of a note-list row: search snippets, one-line previews, the date and the
// checklist progress. Pure functions; counts are in user-perceived characters.
class NoteRowText {
public:
    NoteRowText() = delete;

    // True when the note has no title, no text, no photo, no sub-note (those in Deleted Notes
    // count) and no embedded attachment: such a note can be deleted outright. The rich text is
    // read only when every cheaper test has passed; one that cannot be read is no blank note.
    static bool isBlank(const Note& note);

    // The snippet a row shows while searching: around the (trimmed) query in the body text, else
    // "In photo: " and the snippet of the first photo text that holds it; the title is not
    // searched. None for a blank query or no match.
    static std::optional<QString> searchSnippet(const Note& note, const QString& query, qsizetype radius);

    // The text around the first match of `query` (ignoring case and diacritics), `radius`
    // characters either side, on one line, with "…" where it was cut; none without a match.
    static std::optional<QString> snippetAround(const QString& text, const QString& query, qsizetype radius);

    // The text on one line: checkboxes shown as "○" and "✓", visible lines joined by two spaces.
    static QString compactPreviewText(const QString& text);

    // "Yesterday", a weekday name, a time, or a day and month (with the year when it differs
    // from now's) for `date` as seen at `now`.
    static QString rowDateText(const QDateTime& date, const QDateTime& now, const DayCalendar& calendar);

    // (done, total) of the checkboxes "☑" and "☐" in the text; none when it has neither.
    static std::optional<std::pair<qsizetype, qsizetype>> checklistCounts(const QString& text);
};

} // namespace pellora
