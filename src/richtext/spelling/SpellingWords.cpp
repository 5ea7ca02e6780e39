/*
 * Picks the word ranges of a paragraph that are worth checking. Plain word ranges are first joined
 * across apostrophes, then dropped if they overlap a detected link, hold a digit, are in capitals
 * only, or stand in a token with an address or path character.
 */
#include "richtext/spelling/SpellingWords.h"

#include "base/Text.h"
#include "richtext/editing/BodyLinks.h"

#include <QString>

#include <algorithm>

namespace pellora {

namespace {

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

// The stretch between white space around `range`: an address or a path shows there.
QStringView tokenAround(QStringView text, const TextRange& range)
{
    qsizetype start = range.start;
    qsizetype end = range.end();
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    return text.mid(start, end - start);
}

bool looksLikeAddressOrPath(QStringView token)
{
    return token.contains(u'@') || token.contains(u'/') || token.contains(u'\\');
}

// One capital alone, such as "I", is still checked, as two letters are needed. A letter without
// case counts as not upper, so words in caseless scripts are checked too.
bool isLeftAlone(QStringView word)
{
    bool hasLower = false;
    int letters = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char32_t c = text::codePointAt(word, i);
        if (QChar::isDigit(c))
            return true;
        if (QChar::isLetter(c)) {
            ++letters;
            hasLower = hasLower || !QChar::isUpper(c);
        }
        if (QChar::requiresSurrogates(c))
            ++i;
    }
    return letters >= 2 && !hasLower; // an abbreviation
}

} // namespace

std::vector<TextRange> spellingWordsIn(QStringView paragraph)
{
    std::vector<TextRange> joined;
    // With "don" at 0 to 3 and "t" starting at 4, the character at 3 is the apostrophe, and the
    // first range grows to length 5.
    for (const TextRange& word : text::wordRanges(paragraph)) {
        // "don" + "'" + "t" is one word.
        if (!joined.empty() && word.start == joined.back().end() + 1 && isApostrophe(paragraph[joined.back().end()]))
            joined.back().length = word.end() - joined.back().start;
        else
            joined.push_back(word);
    }
    const std::vector<DetectedLink> links = detectLinks(paragraph.toString());
    std::vector<TextRange> words;
    for (const TextRange& word : joined) {
        // Both ranges are half open: a word that ends where a link starts does not overlap it.
        const bool inLink = std::any_of(links.begin(), links.end(), [&](const DetectedLink& link) {
            return word.start < link.start + link.length && link.start < word.end();
        });
        if (inLink || isLeftAlone(paragraph.mid(word.start, word.length))
            || looksLikeAddressOrPath(tokenAround(paragraph, word)))
            continue;
        words.push_back(word);
    }
    return words;
}

} // namespace pellora
