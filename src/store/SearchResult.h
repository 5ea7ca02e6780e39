#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora {

// One retrieval hit: a passage of a note that matches a query, with its place in the note's text
// and how well it matched. A plain value, identified by `id`.
struct SearchResult {
    QString id;
    QString chunkId;                  // the matched chunk
    QString noteId;                   // the chunk's note
    std::optional<QString> noteTitle; // absent when the note has none
    QString text;                     // the chunk's text as stored
    qint64 startChar = 0;             // the chunk's place in its note's text
    qint64 endChar = 0;
    double score = 0;                 // relevance, 0 to 1
    QStringList tags;                 // the note's tags at the time of the search

    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

} // namespace pellora
