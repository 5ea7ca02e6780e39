/*
 * Sorts a vocabulary into the token sets that the value generators choose from. build fetches the
 * text of each token once, records it if it is exactly a JSON mark, then tests it with
 * isStringText, which asks isStringCharacter about each grapheme. The two tests are independent,
 * so a token can serve both as a mark and as string content.
 */
#include "llm/json/JsonTokenSets.h"

#include "base/CharacterClass.h"
#include "base/GraphemeMap.h"

#include <unicode/uchar.h>

namespace pellora {

namespace {

// Joins a surrogate pair into one code point; a lone surrogate comes back as it is, and empty text
// gives 0.
char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && QChar::isHighSurrogate(text[0].unicode()) && QChar::isLowSurrogate(text[1].unicode()))
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

bool isAsciiPunctuationOrSymbol(char32_t c)
{
    if (c > 0x7F)
        return false;
    // The mask has a single bit set for the general category, so one test covers all kinds of
    // punctuation and symbols.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

} // namespace

bool JsonTokenSets::isStringCharacter(QStringView character)
{
    const char32_t c = firstCodePoint(character);
    if (character.isEmpty() || c == U'"' || c == U'\\')
        return false;
    const auto icu = static_cast<UChar32>(c);
    // The first code point decides for the whole grapheme, so a letter followed by a combining
    // accent passes. Of the white space only the plain space is named here.
    if (text::isAlphabetic(c) || c == U' ' || u_getIntPropertyValue(icu, UCHAR_NUMERIC_TYPE) != U_NT_NONE
        || u_isULowercase(icu) || u_isUUppercase(icu))
        return true;
    // Punctuation and symbols only as a lone ASCII code point.
    return character.size() == 1 && isAsciiPunctuationOrSymbol(c);
}

bool JsonTokenSets::isStringText(QStringView text)
{
    if (text.isEmpty())
        return false;
    // Pure ASCII text is checked character by character, which spares it the building of a
    // grapheme map.
    bool ascii = true;
    for (QChar ch : text) {
        if (ch.unicode() > 0x7F) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Every ASCII character is its own grapheme, except CR LF, whose CR fails anyway.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isStringCharacter(text.mid(i, 1)))
                return false;
        }
        return true;
    }
    // Graphemes keep a base character together with its marks: "#" followed by U+20E3 is one
    // character of size 2 and is refused, although "#" alone passes.
    const GraphemeMap map(text.toString());
    for (qsizetype i = 0; i < map.count(); ++i) {
        if (!isStringCharacter(map.mid(i, 1)))
            return false;
    }
    return true;
}

const std::vector<QString>& JsonTokenSets::markTexts()
{
    static const std::vector<QString> marks = {
        QStringLiteral("\""), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("["), QStringLiteral("]"),
        QStringLiteral(","),  QStringLiteral(":"), QStringLiteral("-"), QStringLiteral("."), QStringLiteral("0"),
        QStringLiteral("1"),  QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
        QStringLiteral("6"),  QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("true"),
        QStringLiteral("false"), QStringLiteral("null"),
    };
    return marks;
}

JsonTokenSets JsonTokenSets::build(int32_t vocabularySize, const std::function<QString(Token)>& textOf)
{
    JsonTokenSets sets;
    std::unordered_set<QString> marks(markTexts().begin(), markTexts().end());
    for (Token id = 0; id < vocabularySize; ++id) {
        const QString text = textOf(id);
        if (text.isEmpty())
            continue;
        // A later id wins: vocabularies put their byte tokens first and the ordinary token of the
        // same text after them.
        if (marks.contains(text))
            sets.exactMarks[text] = id;
        // The digit "7" is recorded as a mark and also goes on into stringTokens, while the quote
        // mark stops here.
        if (!isStringText(text))
            continue;
        // Only texts that passed isStringText get this far, which keeps this set a subset of
        // stringTokens.
        if (text::isWhitespace(firstCodePoint(text)))
            sets.leadingWhitespaceTokens.insert(id);
        sets.stringTokens.insert(id);
    }
    return sets;
}

} // namespace pellora
