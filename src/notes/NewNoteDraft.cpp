/*
 * Tells whether a draft holds anything, splices captured text into its body and builds the Note
 * from it. createNote does not ask hasBodyText or hasContent, so its caller decides when a draft
 * may become a note.
 */
#include "notes/NewNoteDraft.h"

#include "base/Text.h"
#include "richtext/editing/BodyEditing.h"
#include "store/body/NoteRichText.h"

#include <algorithm>

namespace pellora {

bool hasBodyText(const AttributedText& body)
{
    return !text::trimmedWhitespaceAndNewlines(body.string()).isEmpty();
}

bool hasContent(const NewNoteDraft& draft)
{
    return hasBodyText(draft.body) || !text::trimmedWhitespace(draft.title).isEmpty() || draft.pendingPhotoCount > 0;
}

int insertCapturedText(AttributedText& body, int caret, const QString& text, double noteTextSize)
{
    const QString& string = body.string();
    // With the body "ab", caret 1 and text "x", "\nx\n" goes in and 4 is returned, past the added
    // line feed as well.
    const int position = std::clamp(caret, 0, body.length());
    QString inserted = text;
    if (position > 0 && string[position - 1] != u'\n')
        inserted.prepend(u'\n');
    if (position < body.length() && string[position] != u'\n')
        inserted.append(u'\n');
    body.insert(position, inserted, bodyAttributes(noteTextSize));
    return position + int(inserted.size());
}

std::unique_ptr<Note> createNote(const NewNoteDraft& draft, const QDateTime& now)
{
    const QString trimmedBody = text::trimmedWhitespaceAndNewlines(draft.body.string());
    // A title of spaces alone is stored as typed, although hasContent does not count it.
    const std::optional<QString> title = draft.title.isEmpty() ? std::nullopt : std::optional<QString>(draft.title);
    auto note = std::make_unique<Note>(trimmedBody, title, draft.color, draft.tags, draft.pinned, draft.starred,
                                       draft.noteType);
    // On failure the note keeps no rich text and the trimmed plain text.
    storeAttributedText(*note, draft.body);
    note->setCreatedAt(now);
    note->setUpdatedAt(now);
    return note;
}

} // namespace pellora
