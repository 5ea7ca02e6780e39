#pragma once

#include "store/body/NoteBody.h"

namespace pellora {

class Note;

// The body operations of a note, over its richTextData and bodyText.

// Writes richTextData and bodyText from the body. On failure nothing of the note changes and
// the error says why. updatedAt, the note's chunks and saving are the caller's matter.
std::optional<NoteBodyError> storeAttributedText(Note& note, const AttributedText& text);
// The body for display and editing; nothing when the note has no readable rich text.
std::optional<AttributedText> attributedText(const Note& note);

// The body as a caller that writes or exports it reads it. `richText` as attributedText gives it
// (none for a note without rich text, or one whose rich text does not decode: bodyText is then
// the body); `failure`, the store's sentence, when the stored rich text could not be read at all.
// Such a caller refuses then and changes nothing: bodyText is no stand-in for a body unread.
struct NoteBodyRead {
    std::optional<AttributedText> richText;
    std::optional<QString> failure;
};
NoteBodyRead readAttributedText(const Note& note);
// The plain text, from the rich text when it is readable, else bodyText.
QString plainText(const Note& note);

} // namespace pellora
