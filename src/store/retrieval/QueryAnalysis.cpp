/*
 * Turns a question into search terms: tokenizeQuery() splits, filters and orders its words,
 * expandQuery() attaches synonyms to them, and expandedTermList() flattens the result. Word table
 * lookups go through the canonical form, while the tokens handed on keep their own lower-cased
 * spelling.
 */
#include "store/retrieval/QueryAnalysis.h"

#include "base/Graphemes.h"
#include "base/Text.h"
#include "store/retrieval/RetrievalWordTables.h"

#include <algorithm>

namespace pellora {

QStringList splitWords(const QString& text)
{
    return text::splitOnNonAlphanumerics(text);
}

QStringList tokenizeQuery(const QString& query)
{
    const auto& tables = RetrievalWordTables::shared();
    QStringList tokens;
    for (const QString& piece : splitWords(text::lowercased(query))) {
        // Counted in graphemes, so a letter with a combining accent is one character, not two.
        if (Graphemes::count(piece) < kMinimumTokenLength)
            continue;
        // Canonically equivalent spellings are one word.
        if (tables.stopWords().contains(text::canonicalForm(piece)))
            continue;
        tokens.append(piece);
    }
    const auto isPriority = [&](const QString& token) {
        return tables.priorityWords().contains(text::canonicalForm(token));
    };
    // The question's word order is given up: priority words come first, then canonical order.
    // Repeated words are kept and end up side by side.
    std::stable_sort(tokens.begin(), tokens.end(), [&](const QString& a, const QString& b) {
        const bool priorityA = isPriority(a);
        const bool priorityB = isPriority(b);
        if (priorityA != priorityB)
            return priorityA;
        return text::compareCanonical(a, b) < 0;
    });
    return tokens;
}

QueryExpansion expandQuery(const QString& lowercasedQuery, const QStringList& tokens)
{
    QueryExpansion expansion{lowercasedQuery, {}};
    const auto& tables = RetrievalWordTables::shared();
    expansion.entries.reserve(tokens.size());
    for (const QString& token : tokens) {
        const QString word = text::canonicalForm(text::lowercased(token));
        QStringList synonyms;
        if (const QStringList* group = tables.synonymGroupOf(word)) {
            synonyms.reserve(group->size() - 1);
            for (const QString& member : *group) {
                // Leaves the word out of its own synonyms. A word without a group still gets an
                // entry, with an empty list.
                if (member != word)
                    synonyms.append(member);
            }
        }
        expansion.entries.append({token, synonyms});
    }
    return expansion;
}

QStringList expandedTermList(const QList<QueryExpansionEntry>& entries)
{
    QStringList terms;
    for (const auto& entry : entries) {
        // Duplicates stay: if tokens a and b form one synonym group, the list is a, b, b, a.
        terms.append(entry.token);
        terms.append(entry.synonyms);
    }
    return terms;
}

} // namespace pellora
