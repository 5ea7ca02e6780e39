#pragma once

#include "store/notelist/DayCalendar.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace pellora {

class Note;
class PhotoAttachment;

// What a list hands to the row of one note besides the note.
struct NoteRowInputs {
    const Note* note = nullptr;
    int depth = 0;          // 0 for a top-level row, 1 for a sub-note under its parent
    int childCount = 0;     // sub-notes to mention in the metadata line; 0 for none
    QString searchText;     // as typed; empty when the list is not filtered
    bool showsCreatedDate = false;
    QString trailingText;   // drawn at the row's right edge (the time since a deletion)
    // Changes whenever the row's note or the texts of every row may have changed, so that a
    // painter may keep what it laid out for the row until then; 0: unknown, nothing is kept.
    quint64 revision = 0;
};

// The texts and choices of a note-list row. Pure functions of the note and the inputs, so that
// a row can be checked without painting it.
namespace NoteRowContent {

inline constexpr qsizetype snippetRadius = 48;

// A top-level row of the note with nothing else set.
inline NoteRowInputs inputsFor(const Note& note)
{
    NoteRowInputs inputs;
    inputs.note = &note;
    return inputs;
}
// Joins the parts of the metadata line.
inline const QString metadataSeparator = QStringLiteral("  ·  ");

// The display title, or "New Note" for a note without one.
QString title(const Note& note);
// The passage around the search match (photo text too), else the note's preview on one line;
// empty hides the line.
QString secondLine(const Note& note, const QString& searchText);
// The date (creation or last edit), the checklist progress ("2 of 3 done"), the sub-note count,
// "Minutes" and the first three tags, joined by metadataSeparator.
QString rowMetadataLine(const Note& note, const NoteRowInputs& inputs, const QDateTime& now,
                        const DayCalendar& calendar);
// The photo whose thumbnail the row shows: the smallest sortOrder, the first of equals; none
// without photos. One pass, no sorting.
const PhotoAttachment* thumbnailPhoto(const Note& note);
// "Has 1 photo", "Has 3 photos".
QString thumbnailLabel(int photoCount);
// What a screen reader reads for the row: "Pinned", "Starred", the title, the second line, the
// metadata line and the thumbnail's label, each when shown, joined by ", ".
QString accessibilityText(const Note& note, const NoteRowInputs& inputs, const QDateTime& now,
                          const DayCalendar& calendar, bool showsThumbnail);

// Font sizes in points at a scale of 1 (the row multiplies them by its scale).
inline constexpr double markPointSize = 10;
inline constexpr double titlePointSize = 13.5;
inline constexpr double subNoteTitlePointSize = 12.5;
inline constexpr double secondLinePointSize = 12;
inline constexpr double metadataPointSize = 11;
inline constexpr double thumbnailSide = 40;

} // namespace NoteRowContent

} // namespace pellora

Q_DECLARE_METATYPE(pellora::NoteRowInputs)
