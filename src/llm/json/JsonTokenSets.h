#pragma once

#include "llm/TokenSequence.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pellora {

using TokenSet = std::unordered_set<Token>;

// The vocabulary's tokens that may stand inside a generated JSON string, found once per engine,
// and the tokens whose text is exactly one of the JSON marks the generators write.
struct JsonTokenSets {
    // Tokens whose text is non-empty and made only of string characters.
    TokenSet stringTokens;
    // Those of them that begin with white space.
    TokenSet leadingWhitespaceTokens;
    // For each text of markTexts(), the token whose text is exactly it, when the vocabulary has one.
    std::unordered_map<QString, Token> exactMarks;

    // textOf(id) is the token's plain text (empty when it has none of its own).
    static JsonTokenSets build(int32_t vocabularySize, const std::function<QString(Token)>& textOf);

    // One user-perceived character that a generated string may hold: no quote mark, backslash,
    // tab, line break or other control character, and no non-ASCII punctuation or symbol.
    static bool isStringCharacter(QStringView character);
    // Every character of the text passes isStringCharacter (false for the empty text).
    static bool isStringText(QStringView text);

    // The quote mark, brackets, braces, comma, colon, minus, decimal point, the ten digits and
    // the three literals.
    static const std::vector<QString>& markTexts();
};

} // namespace pellora
