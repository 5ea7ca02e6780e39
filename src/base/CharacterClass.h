#pragma once

#include <QStringView>

namespace pellora::text {

// Classes of Unicode code points by their ICU properties. To classify a user-perceived character
// (a grapheme cluster), classify its first code point, as the platform's Character type does.

// Letters, marks and numbers of every script (general categories L*, M*, N*): whatever is not
// alphanumeric separates words.
bool isAlphanumeric(char32_t c);
// Letters of every script (general categories L*). Marks and numbers are kinds of their own, even
// where Unicode counts them as alphabetic (U+0903, Ⅻ, Ⓐ).
bool isLetter(char32_t c);
// Alphabetic property: letters, plus the marks, letter-like numbers and symbols that Unicode
// counts as alphabetic.
bool isAlphabetic(char32_t c);
// White_Space property: spaces of every kind and the line breaks.
bool isWhitespace(char32_t c);
// Line breaks: U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t c);
// White space that is not a line break: the tab and the Unicode space separators (Zs).
bool isWhitespaceExceptNewline(char32_t c);
// Punctuation (general categories P*).
bool isPunctuation(char32_t c);
// Has a Unicode numeric type (decimal digits, other digits, numerals such as Ⅻ, ½ or 四).
bool hasNumericType(char32_t c);

// Script Common or Inherited: spaces, digits, punctuation and symbols that every script shares,
// and marks that take the script of the letter they follow. Such text has no script of its own.
bool hasSharedScript(char32_t c);
// Scripts that need complex text layout (right-to-left, or shaped and reordered): Arabic, Hebrew,
// Syriac, Thaana, N'Ko, the Indic scripts, Thai, Lao, Tibetan, Myanmar, Khmer and their kin. Rich
// text writers give such text a size and weight of its own beside the Latin ones.
bool isComplexScript(char32_t c);

// The one definition of a white-space character that every text rule shares (trimming, the
// chunker's sentence windows, the chat's text rules): a user-perceived character is white space
// when its first code point is, so a space carrying a combining mark is white space as a whole
// and is never split from its mark. `character` is one grapheme cluster, or text starting with one.
bool isWhitespaceCharacter(QStringView character);
// The same, with the line breaks (a carriage return followed by a line feed among them) left out.
bool isWhitespaceExceptNewlineCharacter(QStringView character);

} // namespace pellora::text
