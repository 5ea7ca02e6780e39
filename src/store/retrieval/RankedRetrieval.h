#pragma once

#include "store/SearchResult.h"
#include "store/retrieval/QueryAnalysis.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace pellora {

class Chunk;
class Note;
class RetrievalIndex;

// Keyword retrieval for the chat: every chunk of the given notes is scored against the query
// (exact, prefix, synonym and near-spelling matches of its tokens, the whole query as a phrase,
// the note's title and tags, the chunk's keywords) and the best are returned.
namespace retrieval {

inline constexpr double exactMatch = 1.0;
inline constexpr double prefixMatch = 0.85;
inline constexpr double synonymMatch = 0.7;
inline constexpr double nearSpellingFactor = 0.6;
inline constexpr double nearSpellingMinimum = 0.5;
inline constexpr double textPartWeight = 0.55;
inline constexpr double phraseBonus = 0.15;
inline constexpr double tagPartWeight = 0.25;
inline constexpr double tagContainsTerm = 0.8;
inline constexpr double keywordBonus = 0.1;
inline constexpr double titleBonusWeight = 0.5;
inline constexpr double titleBonusThreshold = 0.3;
inline constexpr double keepThreshold = 0.2;
inline constexpr qsizetype prefixMinimumLength = 4;
inline constexpr qsizetype phraseMinimumLength = 4;
inline constexpr qsizetype nearSpellingLengthSlack = 2;

} // namespace retrieval

// At most `limit` hits among the chunks of `notes`, best first; equal scores keep the order of
// the notes and of their chunks. A blank query (spaces and tabs only) gives none. With an index
// the chunks' words and trigrams come from it instead of being worked out for this call; the
// results are the same.
QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>& notes, qsizetype limit);
QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>& notes, qsizetype limit,
                                    RetrievalIndex& index);

// Gives each result the text of its chunk among the chunks of `notes` (read from the store when
// the chunk let it go). On the records' thread.
void fillPassageTexts(QList<SearchResult>& results, const std::vector<Note*>& notes);
// fillPassageTexts for results ranked from a snapshot taken earlier: a result whose chunk is no
// longer among the chunks of `notes` (its note deleted, or cut into new passages meanwhile) is
// dropped, the others keep their order. On the records' thread.
void fillPassageTextsDroppingGone(QList<SearchResult>& results, const std::vector<const Note*>& notes);

// The chunk's score from 0 to 1 before the title bonus. `lowercasedQuery` is the whole query
// lower-cased; `entries` its expanded tokens.
double scoreChunk(const Chunk& chunk, const Note& note, const QString& lowercasedQuery,
                  const QList<QueryExpansionEntry>& entries);

// 1.0 for a chunk word equal to the term (or a multi-word term found in the text), 0.85 for a
// prefix match either way (four characters at least), else 0. `chunkWords` and
// `lowercasedChunkText` are in retrieval form (RetrievalText::form).
double termMatchScore(const QString& term, const QSet<QString>& chunkWords, const QString& lowercasedChunkText);

// How well the note's display title matches the lower-cased query, from 0 to 1.
double titleScore(const Note& note, const QString& lowercasedQuery);

// Every run of three consecutive characters (the text itself when it is shorter).
QStringList trigrams(const QString& text);
// The Jaccard index of the two texts' trigram sets.
double trigramSimilarity(const QString& a, const QString& b);

} // namespace pellora
