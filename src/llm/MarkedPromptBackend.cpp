#include "llm/MarkedPromptBackend.h"

#include "llm/MarkedPrompt.h"

#include <algorithm>
#include <climits>

namespace pellora {

MarkedPromptBackend::MarkedPromptBackend(std::unique_ptr<EngineBackend> inner)
    : m_inner(std::move(inner))
{
}

std::optional<std::vector<Token>> MarkedPromptBackend::tokenizePiece(const QByteArray& utf8, bool addSpecial,
                                                                     bool parseSpecial)
{
    std::vector<Token> tokens(size_t(utf8.size()) + 4);
    int32_t count = m_inner->tokenize(utf8, tokens.data(), int32_t(tokens.size()), addSpecial, parseSpecial);
    if (count < 0 && count != INT32_MIN) {
        tokens.resize(size_t(-int64_t(count)));
        count = m_inner->tokenize(utf8, tokens.data(), int32_t(tokens.size()), addSpecial, parseSpecial);
    }
    if (count < 0)
        return std::nullopt;
    tokens.resize(size_t(count));
    return tokens;
}

int32_t MarkedPromptBackend::tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial,
                                      bool parseSpecial)
{
    if (!MarkedPrompt::hasMarkers(utf8))
        return m_inner->tokenize(utf8, out, capacity, addSpecial, parseSpecial);

    std::vector<Token> all;
    bool first = true;
    for (const MarkedPrompt::Segment& segment : MarkedPrompt::segments(utf8)) {
        if (segment.utf8.isEmpty())
            continue;
        // The start-of-text token belongs before the whole prompt, so only the first piece asks
        // for it. (Models whose tokenizer also appends an end token are not used here.)
        const auto tokens = tokenizePiece(segment.utf8, first && addSpecial, segment.isMarker && parseSpecial);
        if (!tokens)
            return INT32_MIN;
        all.insert(all.end(), tokens->begin(), tokens->end());
        first = false;
    }
    if (first)
        return m_inner->tokenize(QByteArray(), out, capacity, addSpecial, parseSpecial);

    if (all.size() > size_t(INT32_MAX))
        return INT32_MIN;
    const auto count = int32_t(all.size());
    if (count > capacity)
        return -count;
    std::copy(all.begin(), all.end(), out);
    return count;
}

} // namespace pellora
