/*
 * Tokenizes text and makes sure no marker token comes out of it. A round tokenizes the text once,
 * collects the spellings of the markup tokens it finds, cuts the text inside those spellings and
 * hands each piece to the next round. The results are joined in text order, and the whole call
 * gives nullopt as soon as one piece fails or still holds a marker at the last round.
 */
#include "llm/PlainTextTokens.h"

#include <algorithm>
#include <climits>
#include <set>

namespace pellora {

namespace {

// Each round cuts every marker spelling found; a spelling cut once cannot form again, so two
// rounds suffice in practice and the limit only guards against a tokenizer that keeps finding
// new ones.
constexpr int kMaxRounds = 4;

// A negative length is the size the piece needs, so the second call gets a buffer of exactly that
// size. If that fails too, the spelling is empty, and an empty spelling yields no cut.
QByteArray spelling(EngineBackend& backend, Token token)
{
    char small[64] = {};
    int32_t length = backend.tokenToPiece(token, small, int32_t(sizeof small), true);
    if (length >= 0)
        return QByteArray(small, length);
    QByteArray large(-length, Qt::Uninitialized);
    length = backend.tokenToPiece(token, large.data(), int32_t(large.size()), true);
    return length >= 0 ? large.left(length) : QByteArray();
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Byte offsets that cut each occurrence of the spellings near its middle, on character bounds.
std::set<qsizetype> cutsInside(const QByteArray& utf8, const std::set<QByteArray>& spellings)
{
    std::set<qsizetype> cuts;
    for (const QByteArray& word : spellings) {
        // Searching on from at + 1 rather than from the end also finds occurrences that overlap.
        for (qsizetype at = utf8.indexOf(word); at >= 0; at = utf8.indexOf(word, at + 1)) {
            const qsizetype end = at + word.size();
            // "<start_of_turn>" has 15 bytes, so the cut falls 7 bytes in and leaves "<start_" and
            // "of_turn>".
            qsizetype cut = at + word.size() / 2;
            while (cut > at && isContinuationByte(utf8[cut]))
                --cut;
            // Stepping back reached the start, so the first character spans the middle: cut after
            // it instead. With a 4-byte character and one more byte, the middle 2 falls back to 0
            // and then moves on to 4.
            if (cut == at) {
                cut = at + 1;
                while (cut < end && isContinuationByte(utf8[cut]))
                    ++cut;
            }
            // A spelling of a single character has no inner bound, and a cut at either edge would
            // leave it whole.
            if (cut > at && cut < end)
                cuts.insert(cut);
        }
    }
    return cuts;
}

std::optional<std::vector<Token>> tokenizeInRounds(EngineBackend& backend, const QByteArray& utf8, bool addSpecial,
                                                   int round)
{
    auto tokens = PlainTextTokens::tokenizeOnce(backend, utf8, addSpecial, false);
    if (!tokens)
        return std::nullopt;
    // The tokenizer's own start token is no marker from the text.
    size_t from = 0;
    if (addSpecial && !tokens->empty()) {
        // Empty text yields just what the tokenizer adds by itself. If the first token equals
        // that, it is skipped below; being a control token, it would otherwise count as a marker.
        const auto added = PlainTextTokens::tokenizeOnce(backend, QByteArray(), true, false);
        if (added && !added->empty() && tokens->front() == added->front())
            from = 1;
    }
    std::set<QByteArray> spellings;
    for (size_t i = from; i < tokens->size(); ++i)
        if (PlainTextTokens::isMarkup(backend, (*tokens)[i]))
            spellings.insert(spelling(backend, (*tokens)[i]));
    if (spellings.empty())
        return tokens;

    const std::set<qsizetype> cuts = cutsInside(utf8, spellings);
    // No cuts means the spelling does not occur in the text as such, so another round would change
    // nothing. Rounds count from 0, so a marker still present in round 3 ends the attempt.
    if (cuts.empty() || round + 1 >= kMaxRounds)
        return std::nullopt; // never let the marker through
    std::vector<Token> all;
    qsizetype start = 0;
    bool first = true;
    // The set is sorted, so the pieces run from left to right without gaps. Only the first one may
    // ask for the start token, or it would turn up again in the middle of the text.
    const auto addPiece = [&](qsizetype end) {
        const auto piece = tokenizeInRounds(backend, utf8.mid(start, end - start), first && addSpecial, round + 1);
        if (!piece)
            return false;
        all.insert(all.end(), piece->begin(), piece->end());
        start = end;
        first = false;
        return true;
    };
    for (const qsizetype cut : cuts)
        if (!addPiece(cut))
            return std::nullopt;
    if (!addPiece(utf8.size()))
        return std::nullopt;
    return all;
}

} // namespace

std::optional<std::vector<Token>> PlainTextTokens::tokenizeOnce(EngineBackend& backend, const QByteArray& utf8,
                                                                bool addSpecial, bool parseSpecial)
{
    // One token per byte and the start token suffice for most text; the tokenizer says when not.
    std::vector<Token> tokens(size_t(utf8.size()) + 1);
    int32_t count = backend.tokenize(utf8, tokens.data(), int32_t(tokens.size()), addSpecial, parseSpecial);
    // A negative count is the number of tokens needed, except INT32_MIN, which is treated as a
    // failure and not as a size. Widening to 64 bits before the negation avoids overflow.
    if (count < 0 && count != INT32_MIN) {
        tokens.resize(size_t(-int64_t(count)));
        count = backend.tokenize(utf8, tokens.data(), int32_t(tokens.size()), addSpecial, parseSpecial);
    }
    if (count < 0)
        return std::nullopt;
    tokens.resize(size_t(count));
    return tokens;
}

std::optional<std::vector<Token>> PlainTextTokens::tokenize(EngineBackend& backend, const QByteArray& utf8,
                                                            bool addSpecial)
{
    return tokenizeInRounds(backend, utf8, addSpecial, 0);
}

bool PlainTextTokens::isMarkup(EngineBackend& backend, Token token)
{
    switch (backend.tokenType(token)) {
    case EngineBackend::TokenType::normal:
        return false;
    case EngineBackend::TokenType::control:
        return true;
    case EngineBackend::TokenType::userDefined:
        break;
    }
    const QByteArray word = spelling(backend, token);
    // Too short to hold anything between two brackets, so "<>" and "[]" count as text. The check
    // also keeps front() and back() off an empty spelling.
    if (word.size() < 3)
        return false;
    const bool bracketed = (word.front() == '<' && word.back() == '>') || (word.front() == '[' && word.back() == ']');
    const bool hasSpace = std::any_of(word.begin(), word.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    return bracketed && !hasSpace;
}

} // namespace pellora
