#pragma once

#include "store/notelist/DayCalendar.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace pellora {

// The small texts of a note-list row: search snippets, one-line previews, the date and the
// checklist progress. Pure functions; counts are in user-perceived characters.
class NoteRowText {
public:
    NoteRowText() = delete;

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
