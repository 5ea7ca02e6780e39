#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pellora {

class Note;

// The inspector's and the header's edits of a note's metadata. None of them saves: the store's
// context saves by itself, and the pane's next commit saves too. Colour and tag changes renew
// updatedAt; pinning and starring do not.

// A typed tag as stored: spaces and tabs trimmed from both ends, lower-cased, a leading "#"
// kept. None when nothing is left.
std::optional<QString> normalizedTag(const QString& typed);

// Adds the typed tag at the end of the note's tags. False (nothing changes) when it is empty or
// the note already has it.
bool addTag(Note& note, const QString& typed, const QDateTime& now);
// Removes every copy of the tag.
void removeTag(Note& note, const QString& tag, const QDateTime& now);
// Also when the colour is the current one: the choice still counts as an edit.
void setNoteColor(Note& note, const QString& hex, const QDateTime& now);

// "Meeting Minutes" for minutes, "Sticky Note" for every other stored type.
QString noteTypeLabel(const Note& note);
// The title shown for a note in Deleted Notes: the title, else the first non-empty body line
// (or the whole body) cut to 50 characters.
QString readOnlyTitle(const Note& note);
// The edited title trimmed, or the note's display title when that is empty.
QString exportTitle(const QString& editedTitle, const Note& note);

} // namespace pellora

namespace pellora {

// A sub-note's last edit as the inspector says it: "just now", "5 minutes ago", "2 hours ago",
// "yesterday", "3 days ago", "2 weeks ago", "4 months ago", "2 years ago"; "in the future" for
// a clock set back.
QString relativeDateText(const QDateTime& then, const QDateTime& now);
// "Mar 5, 2026, 9:41 AM" in the user's locale.
QString abbreviatedDateTime(const QDateTime& date);

} // namespace pellora
