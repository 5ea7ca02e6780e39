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

// Reads the bytes the ways the store does. Any body that reads must also write, and read back
// with the same string (each paragraph end its own character); a second round trip must change
// nothing at all. Returns what went wrong, or an empty string.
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
    if (again->string() != text->string())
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
