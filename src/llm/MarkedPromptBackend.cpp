/*
 * Turns a marked prompt into one token list by tokenizing its pieces separately through the
 * wrapped backend and joining the results in order. The list is gathered in full before anything
 * is copied to the caller, so a failed piece or a short buffer leaves the output untouched.
 */
#include "llm/MarkedPromptBackend.h"

#include "llm/MarkedPrompt.h"
#include "llm/PlainTextTokens.h"

#include <algorithm>
#include <climits>

namespace pellora {

MarkedPromptBackend::MarkedPromptBackend(std::unique_ptr<EngineBackend> inner)
    : m_inner(std::move(inner))
{
}

int32_t MarkedPromptBackend::tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial,
                                      bool parseSpecial)
{
    if (!MarkedPrompt::hasMarkers(utf8))
        return m_inner->tokenize(utf8, out, capacity, addSpecial, parseSpecial);

    std::vector<Token> all;
    bool first = true;
    for (const MarkedPrompt::Segment& segment : MarkedPrompt::segments(utf8)) {
        // A content piece that held only stray closing delimiters arrives here empty.
        if (segment.utf8.isEmpty())
            continue;
        // The start-of-text token belongs before the whole prompt, so only the first piece asks
        // for it. (Models whose tokenizer also appends an end token are not used here.)
        const bool asked = first && addSpecial;
        const auto tokens = segment.isMarker ? PlainTextTokens::tokenizeOnce(*m_inner, segment.utf8, asked, parseSpecial)
                                             : PlainTextTokens::tokenize(*m_inner, segment.utf8, asked);
        if (!tokens)
            return INT32_MIN;
        all.insert(all.end(), tokens->begin(), tokens->end());
        first = false;
    }
    // No piece had text, so the wrapped backend decides what an empty prompt yields, special
    // tokens included.
    if (first)
        return m_inner->tokenize(QByteArray(), out, capacity, addSpecial, parseSpecial);

    if (all.size() > size_t(INT32_MAX))
        return INT32_MIN;
    const auto count = int32_t(all.size());
    // The negated count tells the caller the room needed: 12 tokens with a capacity of 8 return
    // -12.
    if (count > capacity)
        return -count;
    std::copy(all.begin(), all.end(), out);
    return count;
}

} // namespace pellora
