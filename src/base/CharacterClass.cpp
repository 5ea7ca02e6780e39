/*
 * Answers yes-or-no questions about one code point from ICU's property tables, save for line
 * breaks, which are listed by hand. The category tests share one mask lookup and the script tests
 * one script lookup, while the two cluster tests read the first code point of a text and hand it
 * to the matching code point test. Nothing is kept between calls, so they may come in any order.
 */
#include "base/CharacterClass.h"

#include "base/Text.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <iterator>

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
    return (U_GET_GC_MASK(icuCodePoint(c)) & U_GC_L_MASK) != 0;
}

bool isAlphabetic(char32_t c)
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
    // The tab is a control character, not a space separator, so the category test alone would miss
    // it.
    return c == U'\t' || u_charType(icuCodePoint(c)) == U_SPACE_SEPARATOR;
}

bool isPunctuation(char32_t c)
{
    return (U_GET_GC_MASK(icuCodePoint(c)) & U_GC_P_MASK) != 0;
}

bool hasSharedScript(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(icuCodePoint(c), &status);
    // A failed lookup counts as shared here and as not complex in isComplexScript, so an error
    // never assigns a script.
    return U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

bool isComplexScript(char32_t c)
{
    if (c < 0x0590)
        return false; // Latin, Greek, Cyrillic, Armenian and the shared blocks below them
    static constexpr UScriptCode complexScripts[] = {
        USCRIPT_ARABIC,    USCRIPT_HEBREW,    USCRIPT_SYRIAC,     USCRIPT_THAANA,   USCRIPT_NKO,
        USCRIPT_SAMARITAN, USCRIPT_MANDAIC,   USCRIPT_DEVANAGARI, USCRIPT_BENGALI,  USCRIPT_GURMUKHI,
        USCRIPT_GUJARATI,  USCRIPT_ORIYA,     USCRIPT_TAMIL,      USCRIPT_TELUGU,   USCRIPT_KANNADA,
        USCRIPT_MALAYALAM, USCRIPT_SINHALA,   USCRIPT_THAI,       USCRIPT_LAO,      USCRIPT_TIBETAN,
        USCRIPT_MYANMAR,   USCRIPT_KHMER,
    };
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(icuCodePoint(c), &status);
    return U_SUCCESS(status)
           && std::find(std::begin(complexScripts), std::end(complexScripts), script) != std::end(complexScripts);
}

bool isWhitespaceCharacter(QStringView character)
{
    // The empty check must come first, because an empty text has no code point at index 0.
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
