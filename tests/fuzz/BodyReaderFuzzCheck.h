#pragma once

// One fuzzing step for the note body readers, shared by the libFuzzer target
// (tests/fuzz/body_reader_fuzzer.cpp) and the mutation test of the richtext tests.
#include "richtext/document/FlatRtfd.h"
#include "store/body/NoteBody.h"
#include "richtext/document/RtfReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellora::fuzz {

// The string as a body reads back after a save: every paragraph end (CR LF, CR, U+2029, U+0085)
// is written as a paragraph end, which reads as a line feed.
inline QString withLineFeedParagraphEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const char16_t end : {u'\r', u'\u2029', u'\u0085'})
        text.replace(QChar(end), QChar(u'\n'));
    return text;
}

// Reads the bytes the ways the store does. Any body that reads must also write, and read back
// with the same string (paragraph ends as line feeds); a second round trip must change nothing
// at all. Returns what went wrong, or an empty string.
inline std::string checkBodyReader(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)parseFlatRtfd(bytes);
    (void)plainText(bytes, QString());
    (void)attributedText(bytes);
    const std::optional<AttributedText> text = readStoredRichText(bytes);
    if (!text)
        return {};

    const NoteBodyEncoding first = encodeNoteBody(*text);
    if (!first.body)
        return {}; // bodies beyond the writer's limits are refused, not stored
    const std::optional<AttributedText> again = readStoredRichText(first.body->richTextData);
    if (!again)
        return "a written body does not read back";
    if (again->string() != withLineFeedParagraphEnds(text->string()))
        return "a written body reads back with a different text";
    const NoteBodyEncoding second = encodeNoteBody(*again);
    if (!second.body)
        return "a body that was written once cannot be written again";
    const std::optional<AttributedText> third = readStoredRichText(second.body->richTextData);
    if (!third || !(*third == *again))
        return "a second round trip changes the body";
    return {};
}

} // namespace pellora::fuzz
