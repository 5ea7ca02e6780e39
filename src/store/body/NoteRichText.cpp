/*
 * Moves a note's body between its stored fields and AttributedText, leaving the encoding and
 * decoding themselves to NoteBody.
 */
#include "store/body/NoteRichText.h"

#include "store/Note.h"

namespace pellora {

std::optional<NoteBodyError> storeAttributedText(Note& note, const AttributedText& text)
{
    NoteBodyEncoding encoding = encodeNoteBody(text);
    // Both setters come after this check, so a failed encoding leaves the stored rich text and
    // plain text in step.
    if (!encoding.body)
        return encoding.error.value_or(NoteBodyError::tooLarge);
    note.setRichTextData(std::move(encoding.body->richTextData));
    note.setBodyText(encoding.body->bodyText);
    return std::nullopt;
}

std::optional<AttributedText> attributedText(const Note& note)
{
    const std::optional<QByteArray>& data = note.richTextData();
    if (!data)
        return std::nullopt;
    return attributedText(*data);
}

NoteBodyRead readAttributedText(const Note& note)
{
    LargeValueRead stored = note.readRichTextData();
    // Checked before the value, so a failed read is not taken for a note without rich text.
    if (stored.failure)
        return {std::nullopt, std::move(stored.failure)};
    if (!stored.value)
        return {};
    return {attributedText(*stored.value), std::nullopt};
}

QString plainText(const Note& note)
{
    const std::optional<QByteArray>& data = note.richTextData();
    if (!data)
        return note.bodyText();
    return plainText(*data, note.bodyText());
}

} // namespace pellora
