#pragma once

namespace pellora::text {

// Classes of Unicode code points by their ICU properties. To classify a user-perceived character
// (a grapheme cluster), classify its first code point, as the platform's Character type does.

// Letters, marks and numbers of every script (general categories L*, M*, N*): whatever is not
// alphanumeric separates words.
bool isAlphanumeric(char32_t c);
// Alphabetic property: letters, plus the few marks and symbols that Unicode counts as alphabetic.
bool isLetter(char32_t c);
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

} // namespace pellora::text
