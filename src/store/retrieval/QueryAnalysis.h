#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pellora {

// One query token and the other words of its synonym group (empty when it has none).
struct QueryExpansionEntry {
    QString token;
    QStringList synonyms;

    friend bool operator==(const QueryExpansionEntry&, const QueryExpansionEntry&) = default;
};

// A query with its tokens expanded by synonyms, in token order.
struct QueryExpansion {
    QString query;
    QList<QueryExpansionEntry> entries;
};

// The shortest query token and fallback token, in characters.
inline constexpr qsizetype kMinimumTokenLength = 2;

// The words of `text`: the pieces between characters that are not letters, marks or numbers,
// in order, duplicates and case kept.
QStringList splitWords(const QString& text);

// The tokens of a query as typed: lower-cased words of at least two characters that are not
// stop words, priority words first, each class in ascending order.
QStringList tokenizeQuery(const QString& query);

// Each (lower-case) token with the other words of its synonym group.
QueryExpansion expandQuery(const QString& lowercasedQuery, const QStringList& tokens);

// Every token followed by its synonyms, flattened; terms may repeat.
QStringList expandedTermList(const QList<QueryExpansionEntry>& entries);

} // namespace pellora
