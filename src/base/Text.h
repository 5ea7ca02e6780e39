#pragma once

#include "base/TextRange.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace pellora::text {

// Trims, at both ends, the white-space characters (isWhitespaceCharacter): spaces of every kind
// (NBSP, U+3000 …) and the line breaks (U+000A–U+000D, U+0085, U+2028, U+2029). Whole characters
// go: a space carrying a combining mark is trimmed with its mark.
QString trimmedWhitespaceAndNewlines(QStringView text);
// Trims only the tab and the Unicode space separators (isWhitespaceExceptNewlineCharacter);
// line breaks stay.
QString trimmedWhitespace(QStringView text);

// The lines of a text, split at line feeds. A carriage return followed by a line feed is one
// character, not a line feed, so it never separates lines and is never cut in two. Empty lines
// are kept only when `keepEmpty` is set.
QStringList splitLines(QStringView text, bool keepEmpty);

// Full Unicode case mapping with no locale tailoring: the same result on every machine
// ("İ" lower-cases to "i̇", never to the Turkish "i"; "ß" upper-cases to "SS").
QString lowercased(QStringView text);
QString uppercased(QStringView text);

// Whole-text equality that ignores letter case (full case folding) and treats canonically
// equivalent texts ("é" and "e" + U+0301) as equal.
bool equalsIgnoringCase(QStringView a, QStringView b);

// The canonical (NFC) form: canonically equivalent texts get the same form, so use it as the key
// of hash sets and maps that should treat them as one.
QString canonicalForm(QStringView text);

// Text ordering as the platform's string type does it: canonically equivalent texts compare
// equal, others compare by the code points of their canonical forms. Negative, 0 or positive.
int compareCanonical(QStringView a, QStringView b);
// Plain lexicographic order of code points, no normalisation (byte order for ASCII; unlike a
// UTF-16 comparison it puts U+FFFD before U+1F600).
int compareCodePoints(QStringView a, QStringView b);

// True when `needle` occurs in `text` as whole characters: canonically equivalent spellings
// match, and a match never starts or ends inside a character ("e" is not found in "e" + U+0301).
// The empty needle is contained in every text.
bool contains(QStringView text, QStringView needle);

// The text with every occurrence of `needle` that starts and ends on character boundaries removed,
// scanning left to right without overlaps: "Note: " is not taken out of "Note: " + U+0323, whose
// space carries the mark. An empty needle removes nothing.
QString removingWholeOccurrences(QStringView text, QStringView needle);

// The words of a text: maximal runs of whole characters (grapheme clusters) whose first code point
// is alphanumeric (see isAlphanumeric), in order. Everything else separates them. A character is
// classified as a whole, so a joiner (ZWJ, ZWNJ) or mark attached to a letter stays in its word,
// and one carried by a separating character separates with it.
std::vector<TextRange> wordRanges(QStringView text);

// The texts of wordRanges, in order, duplicates and case kept.
QStringList splitOnNonAlphanumerics(QStringView text);

// The code point starting at `utf16Offset` (a lone surrogate is returned as itself);
// U+0000 when the offset is out of range.
char32_t codePointAt(QStringView text, qsizetype utf16Offset);

} // namespace pellora::text
