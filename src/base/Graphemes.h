#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace pellora {

// Counting and cutting text by user-perceived characters (extended grapheme clusters): an emoji
// ZWJ sequence, a flag or a letter with its combining marks is one character, and no cut ever
// splits one. Offsets are UTF-16 code units of the QString; indexes count characters.
// Every call walks the text from its start; for many look-ups in one text use GraphemeMap.
class Graphemes {
public:
    static qsizetype count(QStringView text);

    // The first / last n characters (all of the text when it has fewer; empty for n <= 0).
    static QString prefix(QStringView text, qsizetype n);
    // The length in code units of prefix(text, n).
    static qsizetype prefixLength(QStringView text, qsizetype n);
    static QString suffix(QStringView text, qsizetype n);

    // Characters [start, start + length); length < 0 means to the end. Out-of-range parts are
    // clamped, so a start past the end gives the empty text.
    static QString mid(QStringView text, qsizetype start, qsizetype length = -1);

    // UTF-16 offset where character `index` starts (index == count gives the text's length);
    // none when index is negative or past the end.
    static std::optional<qsizetype> utf16Offset(QStringView text, qsizetype index);

    // Character index of a UTF-16 offset; none when the offset is out of range or falls inside
    // a character (a surrogate pair, a combining sequence, an emoji sequence).
    static std::optional<qsizetype> index(QStringView text, qsizetype utf16Offset);

    static bool isBoundary(QStringView text, qsizetype utf16Offset);
};

} // namespace pellora
