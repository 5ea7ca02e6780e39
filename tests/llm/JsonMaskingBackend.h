#pragma once

// The scripted backend with a logits row the JSON generators can mask: sample() plays the script
// but passes over every token whose logit was set to minus infinity, as a real sampler would never
// pick it, and records which tokens were still open at each sample.

#include "ScriptedBackend.h"

#include <cmath>
#include <set>
#include <vector>

namespace pellora::test {

class JsonMaskingBackend : public ScriptedBackend {
public:
    using ScriptedBackend::ScriptedBackend;

    // Puts a space in front of every text it tokenizes, as SentencePiece tokenizers do.
    bool spacePrefix = false;
    // The tokens left open at each sample that found a masked row (empty set: no row was masked).
    std::vector<std::set<Token>> openAtSample;

    int32_t tokenize(const QByteArray& utf8, Token* out, int32_t capacity, bool addSpecial, bool parseSpecial) override
    {
        const QByteArray text = spacePrefix && !utf8.isEmpty() ? " " + utf8 : utf8;
        return ScriptedBackend::tokenize(text, out, capacity, addSpecial, parseSpecial);
    }

    int32_t decodeBatch() override
    {
        m_row.clear();
        return ScriptedBackend::decodeBatch();
    }

    std::span<float> lastLogits() override
    {
        const int32_t last = batchTokenCount() - 1;
        if (last < 0 || !hasLogits(last))
            return {};
        if (m_row.empty())
            m_row.assign(size_t(vocabularySize()), 0.0f);
        return m_row;
    }

    Token sample(int32_t) override
    {
        std::set<Token> open;
        for (size_t id = 0; id < m_row.size(); ++id) {
            if (!std::isinf(m_row[id]))
                open.insert(Token(id));
        }
        openAtSample.push_back(open);
        Token token = eos;
        while (!script.empty()) {
            const Token candidate = script.front();
            script.pop_front();
            if (m_row.empty() || open.contains(candidate)) {
                token = candidate;
                break;
            }
        }
        sampled.push_back(token);
        return token;
    }

    // The byte token of one ASCII character.
    static Token byte(char c) { return Token(static_cast<unsigned char>(c)); }

private:
    std::vector<float> m_row;
};

// What the model would like to write, token by token.
using Script = std::vector<Token>;

inline Token byte(char c)
{
    return JsonMaskingBackend::byte(c);
}

// One byte token per character of an ASCII text.
inline Script bytes(const char* text)
{
    Script script;
    for (const char* c = text; *c; ++c)
        script.push_back(byte(*c));
    return script;
}

inline Script operator+(Script a, const Script& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace pellora::test
