#include "base/CharacterClass.h"

#include <gtest/gtest.h>

#include <vector>

namespace text = pellora::text;

namespace {

struct ClassCase {
    char32_t c;
    bool alphanumeric;
    bool letter;
    bool whitespace;
    bool newline;
    bool whitespaceExceptNewline;
    bool punctuation;
};

TEST(CharacterClass, ClassifiesByUnicodeProperties)
{
    const std::vector<ClassCase> cases = {
        // c          alnum  letter white  newline inline punct
        {U'a', true, true, false, false, false, false},
        {U'\u00E9', true, true, false, false, false, false},
        {U'7', true, false, false, false, false, false},
        {U'\u0663', true, false, false, false, false, false},   // Arabic-Indic three
        {U'\u00B2', true, false, false, false, false, false},   // superscript two (No)
        {U'\u0301', true, false, false, false, false, false},   // combining acute: a mark
        {U'\u3042', true, true, false, false, false, false},    // Hiragana a
        {U'\U00020000', true, true, false, false, false, false}, // astral CJK ideograph
        // Alphabetic in Unicode, yet a number, a mark and a symbol: not letters.
        {U'\u216B', true, false, false, false, false, false},   // Roman numeral twelve (Nl)
        {U'\u0903', true, false, false, false, false, false},   // Devanagari visarga (Mc)
        {U'\u24B6', false, false, false, false, false, false},  // circled A (So)
        {U'\u02B0', true, true, false, false, false, false},    // modifier letter h (Lm)
        {U' ', false, false, true, false, true, false},
        {U'\t', false, false, true, false, true, false},
        {U'\u00A0', false, false, true, false, true, false},
        {U'\u3000', false, false, true, false, true, false},
        {U'\n', false, false, true, true, false, false},
        {U'\r', false, false, true, true, false, false},
        {U'\u000B', false, false, true, true, false, false},
        {U'\u0085', false, false, true, true, false, false},
        {U'\u2028', false, false, true, true, false, false},
        {U'\u2029', false, false, true, true, false, false},
        {U'\u200B', false, false, false, false, false, false},  // zero-width space: format, not white
        {U'.', false, false, false, false, false, true},
        {U'_', false, false, false, false, false, true},
        {U'-', false, false, false, false, false, true},
        {U'\u2014', false, false, false, false, false, true},
        {U'\u00BF', false, false, false, false, false, true},
        {U'$', false, false, false, false, false, false},
        {U'\U0001F600', false, false, false, false, false, false},
    };
    for (const ClassCase& c : cases) {
        const auto code = static_cast<unsigned>(c.c);
        EXPECT_EQ(text::isAlphanumeric(c.c), c.alphanumeric) << std::hex << code;
        EXPECT_EQ(text::isLetter(c.c), c.letter) << std::hex << code;
        EXPECT_EQ(text::isWhitespace(c.c), c.whitespace) << std::hex << code;
        EXPECT_EQ(text::isNewline(c.c), c.newline) << std::hex << code;
        EXPECT_EQ(text::isWhitespaceExceptNewline(c.c), c.whitespaceExceptNewline) << std::hex << code;
        EXPECT_EQ(text::isPunctuation(c.c), c.punctuation) << std::hex << code;
    }
    // The Alphabetic property keeps them, for the callers that want it.
    for (const char32_t c : {U'a', U'\u216B', U'\u0903', U'\u24B6'})
        EXPECT_TRUE(text::isAlphabetic(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(text::isAlphabetic(U'7'));
}

} // namespace
