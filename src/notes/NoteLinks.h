#pragma once

#include "richtext/document/AttributedText.h"
#include "store/EntityDescription.h"

#include <QByteArray>
#include <QPointer>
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

// A body too large to look through on the GUI thread: the value when it is in memory already,
// else the reader that brings it from the store on a worker.
struct BodyToSearch {
    std::optional<QByteArray> value;
    LargeValueReader reader;
};

// What a slice of `backlinks` candidates gives at once, and what it leaves to a worker.
struct BacklinkSlice {
    std::vector<Note*> found;                // bodies of at most `readHereUpTo` bytes that link
    std::vector<QPointer<Note>> laterNotes;  // the notes whose bodies go to a worker,
    std::vector<BodyToSearch> later;         // and those bodies, in the same order
    std::vector<std::size_t> foundPositions; // positions in `candidates` of each found note,
    std::vector<std::size_t> laterPositions; // and of each note left to the worker
};

// `backlinks` for a caller that must not wait: a body stored in at most `readHereUpTo` bytes
// (or in memory and no larger) is looked through here; a larger one is left to `bodyLinksTo`.
BacklinkSlice backlinksAtHand(const QString& noteId, const std::vector<Note*>& candidates, qint64 readHereUpTo);

// On any thread: whether the body, read by its reader when needed, holds the link URL of `noteId`.
// A body that cannot be read links nowhere.
bool bodyLinksTo(const QString& noteId, const BodyToSearch& body);

// The notes the text links to, in link order, looked up in `activeNotes`; ids without such a
// note (deleted, in Deleted Notes, foreign) are skipped.
std::vector<Note*> outgoingLinkedNotes(const AttributedText& text, const std::vector<Note*>& activeNotes);
// The same for the ids `linkedNoteIDs` gave.
std::vector<Note*> outgoingLinkedNotes(const QStringList& ids, const std::vector<Note*>& activeNotes);

} // namespace pellora
