#include "base/CharacterClass.h"

#include "base/Text.h"

#include <unicode/uchar.h>

namespace pellora::text {

namespace {
UChar32 icuCodePoint(char32_t c) { return static_cast<UChar32>(c); }
} // namespace

bool isAlphanumeric(char32_t c)
{
    return (U_GET_GC_MASK(icuCodePoint(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetter(char32_t c)
{
    return u_hasBinaryProperty(icuCodePoint(c), UCHAR_ALPHABETIC);
}

bool isWhitespace(char32_t c)
{
    return u_hasBinaryProperty(icuCodePoint(c), UCHAR_WHITE_SPACE);
}

bool isNewline(char32_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceExceptNewline(char32_t c)
{
    return c == U'\t' || u_charType(icuCodePoint(c)) == U_SPACE_SEPARATOR;
}

bool isPunctuation(char32_t c)
{
    return (U_GET_GC_MASK(icuCodePoint(c)) & U_GC_P_MASK) != 0;
}

bool isWhitespaceCharacter(QStringView character)
{
    return !character.isEmpty() && isWhitespace(codePointAt(character, 0));
}

bool isWhitespaceExceptNewlineCharacter(QStringView character)
{
    return !character.isEmpty() && isWhitespaceExceptNewline(codePointAt(character, 0));
}

bool hasNumericType(char32_t c)
{
    return u_getIntPropertyValue(icuCodePoint(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace pellora::text
