#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora {

class Note;

// Links between notes live in the bodies: a run whose link is "pellora://note/" + the target's
// id, with the target's title (as it was when the link was made) as its text. There is no link
// table; links are found again by reading the bodies.

inline constexpr QLatin1StringView noteLinkPrefix{"pellora://note/"};

// "pellora://note/" + id; none when that is no valid URL.
std::optional<QString> noteLinkUrl(const QString& noteId);

// The id a link names, read from the link text itself: the scheme and host must be "pellora"
// and "note" exactly as written (a URL parser would lower-case them), the id is the last path
// component. None for any other link and for "pellora://note/" alone.
std::optional<QString> noteIDFromLink(const QString& link);

// The text to insert for a link to the note: its display title ("Untitled Note" when empty)
// carrying the link and the given font, nothing else. None when no URL can be made.
std::optional<AttributedText> noteLink(const Note& note, const TextFont& font);

// The ids the text links to, each once, in the order of first appearance.
QStringList linkedNoteIDs(const AttributedText& text);

// The notes of `candidates` (in their order) whose stored body holds the link URL of `noteId`
// anywhere in its bytes; never the note itself, never a note without a stored body.
std::vector<Note*> backlinks(const QString& noteId, const std::vector<Note*>& candidates);

// The notes the text links to, in link order, looked up in `activeNotes`; ids without such a
// note (deleted, in Deleted Notes, foreign) are skipped.
std::vector<Note*> outgoingLinkedNotes(const AttributedText& text, const std::vector<Note*>& activeNotes);

} // namespace pellora
