#pragma once

#include "llm/EngineBackend.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace pellora {

// Tokenizes text that people wrote (questions, notes, titles, earlier answers) so that it stays
// text: none of its tokens is one of the template's markers. Asking the tokenizer not to parse
// special text keeps control tokens out, but a model file may type its turn tokens as
// user-defined, and those the tokenizer matches in any text. Where such a token appears, the
// text is tokenized again in pieces cut inside the token's spelling, so "<start_of_turn>" in a
// note reads as its characters.
class PlainTextTokens {
public:
    // The tokens of `utf8` as the backend gives them; none when the tokenizer fails.
    static std::optional<std::vector<Token>> tokenizeOnce(EngineBackend& backend, const QByteArray& utf8,
                                                          bool addSpecial, bool parseSpecial);

    // The tokens of people's text; with addSpecial the tokenizer's own start token leads. None
    // when the tokenizer fails or the text cannot be kept free of markers.
    static std::optional<std::vector<Token>> tokenize(EngineBackend& backend, const QByteArray& utf8, bool addSpecial);

    // Whether a token may come only from the template's own text: a control token, or a
    // user-defined one spelled like markup ("<…>" or "[…]"). Other user-defined tokens are
    // ordinary pieces of text in some vocabularies (runs of spaces, line breaks) and stay.
    static bool isMarkup(EngineBackend& backend, Token token);
};

} // namespace pellora
