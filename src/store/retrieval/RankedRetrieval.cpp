/*
 * Scores chunks straight from their text and ranks the hits, or leaves the scoring to rankSnapshot
 * when a RetrievalIndex is given. On the direct path the query is lower-cased, tokenized and
 * expanded with synonyms once; each note then gets one title score and each of its chunks a sum of
 * text, phrase, tag and keyword parts. Chunks above a threshold are kept, sorted and cut to the
 * limit. Query and stored text are both normalized before they are compared, as the matching works
 * on those forms. The index path ranks first and fills in the passage texts afterwards.
 */
#include "store/retrieval/RankedRetrieval.h"

#include "base/Graphemes.h"
#include "base/Text.h"
#include "store/Chunk.h"
#include "store/Note.h"
#include "store/retrieval/RetrievalIndex.h"
#include "store/retrieval/RetrievalText.h"

#include <algorithm>

namespace pellora {

namespace {

// A set, so a repeated trigram counts once: "banana" yields ban, ana, nan and ana again, three
// distinct ones.
QSet<QString> trigramSet(const QString& text)
{
    const QStringList list = trigrams(text);
    return QSet<QString>(list.begin(), list.end());
}

QSet<QString> wordsOfAtLeastTwoCharacters(const QString& text)
{
    QSet<QString> words;
    for (const QString& word : splitWords(text)) {
        if (RetrievalText::characterCount(word) >= kMinimumTokenLength)
            words.insert(word);
    }
    return words;
}

} // namespace

QStringList trigrams(const QString& text)
{
    const QString canonical = text::canonicalForm(text);
    const qsizetype count = RetrievalText::characterCount(canonical);
    if (count < 3)
        return {canonical};
    QStringList result;
    result.reserve(count - 2);
    // A text of n characters gives n - 2 overlapping runs: "note" gives "not" and "ote".
    for (qsizetype i = 0; i + 3 <= count; ++i)
        result.append(Graphemes::mid(canonical, i, 3));
    return result;
}

double trigramSimilarity(const QString& a, const QString& b)
{
    const QSet<QString> left = trigramSet(a);
    const QSet<QString> right = trigramSet(b);
    if (left.isEmpty() || right.isEmpty())
        return 0;
    const qsizetype shared = QSet<QString>(left).intersect(right).size();
    // Shared trigrams sit in both sizes, so they are subtracted once. "note" and "notes" share 2
    // of 2 + 3 - 2 = 3, which gives about 0.67.
    const qsizetype all = left.size() + right.size() - shared;
    return static_cast<double>(shared) / static_cast<double>(all);
}

double termMatchScore(const QString& term, const QSet<QString>& chunkWords, const QString& lowercasedChunkText)
{
    const QString t = text::canonicalForm(term);
    // Chunk words never hold a space, so a multi-word term can only be found in the running text.
    if (t.contains(u' '))
        return RetrievalText::contains(lowercasedChunkText, t) ? retrieval::exactMatch : 0;
    if (chunkWords.contains(t))
        return retrieval::exactMatch;
    if (RetrievalText::characterCount(t) < retrieval::prefixMinimumLength)
        return 0;
    for (const QString& word : chunkWords) {
        if (RetrievalText::hasPrefix(word, t))
            return retrieval::prefixMatch;
        // The word needs the minimum length too, or a chunk word such as "not" would match the
        // term "notebook".
        if (RetrievalText::characterCount(word) >= retrieval::prefixMinimumLength && RetrievalText::hasPrefix(t, word))
            return retrieval::prefixMatch;
    }
    return 0;
}

// Tries the strongest kind of match first and returns at the first that holds; trigram similarity
// is the last resort.
double titleScore(const Note& note, const QString& lowercasedQuery)
{
    const QString title = RetrievalText::form(note.displayTitle());
    const QString q = text::canonicalForm(lowercasedQuery);
    if (title == q)
        return 1.0;
    if (RetrievalText::contains(title, q))
        return 0.9;
    if (RetrievalText::contains(q, title) && RetrievalText::characterCount(title) >= 4)
        return 0.85;
    const QSet<QString> titleWords = wordsOfAtLeastTwoCharacters(title);
    const QSet<QString> queryWords = wordsOfAtLeastTwoCharacters(q);
    if (!titleWords.isEmpty() && !queryWords.isEmpty()) {
        const qsizetype shared = QSet<QString>(titleWords).intersect(queryWords).size();
        // Measured against the smaller set, so extra words on one side cost nothing. Title
        // "project budget plan" and query "budget review" share 1 of 2 words: overlap 0.5, score
        // 0.35.
        const double overlap =
            static_cast<double>(shared) / static_cast<double>(std::min(titleWords.size(), queryWords.size()));
        if (overlap >= 0.5)
            return 0.7 * overlap;
    }
    const double similarity = trigramSimilarity(title, q);
    // Yields at most 0.5, and the similarity must exceed 0.6 for the result to pass
    // titleBonusThreshold.
    return similarity > 0.3 ? 0.5 * similarity : 0;
}

double scoreChunk(const Chunk& chunk, const Note& note, const QString& lowercasedQuery,
                  const QList<QueryExpansionEntry>& entries)
{
    const QString text = RetrievalText::form(chunk.text());
    const QStringList wordList = splitWords(text);
    const QSet<QString> words(wordList.begin(), wordList.end());
    const QString q = text::canonicalForm(lowercasedQuery);

    double total = 0;
    // Without entries the text part stays 0 and the average below never divides by zero; the
    // phrase and tag parts can still score.
    if (!entries.isEmpty()) {
        double sum = 0;
        double best = 0;
        for (const QueryExpansionEntry& entry : entries) {
            double u = termMatchScore(entry.token, words, text);
            // Synonyms count only when the token itself found nothing, and a prefix match of a
            // synonym earns the same 0.7 as an exact one.
            if (u == 0) {
                for (const QString& synonym : entry.synonyms) {
                    if (termMatchScore(synonym, words, text) != 0) {
                        u = retrieval::synonymMatch;
                        break;
                    }
                }
            }
            const QString token = text::canonicalForm(entry.token);
            const qsizetype tokenLength = RetrievalText::characterCount(token);
            if (u == 0 && tokenLength >= retrieval::prefixMinimumLength) {
                // Stays below the minimum when no word is close enough in length. "calender" and
                // "calendar" share 4 of 8 trigrams, so 0.5 just qualifies and u becomes 0.3.
                double highest = -1;
                for (const QString& word : words) {
                    if (std::abs(RetrievalText::characterCount(word) - tokenLength) <= retrieval::nearSpellingLengthSlack)
                        highest = std::max(highest, trigramSimilarity(word, token));
                }
                if (highest >= retrieval::nearSpellingMinimum)
                    u = retrieval::nearSpellingFactor * highest;
            }
            sum += u;
            best = std::max(best, u);
        }
        const double average = sum / static_cast<double>(entries.size());
        // The best token carries half the weight, so one exact match gives at least 0.275 and
        // keeps the chunk however many other tokens miss. With one exact match and one miss the
        // part is 0.55 * (0.25 + 0.5) = 0.4125.
        total = retrieval::textPartWeight * (0.5 * average + 0.5 * best);
    }

    if (RetrievalText::characterCount(q) >= retrieval::phraseMinimumLength && RetrievalText::contains(text, q))
        total += retrieval::phraseBonus;

    const QStringList terms = expandedTermList(entries);
    QStringList canonicalTerms;
    canonicalTerms.reserve(terms.size());
    for (const QString& term : terms)
        canonicalTerms.append(text::canonicalForm(term));

    const QStringList tags = note.tags();
    if (!tags.isEmpty()) {
        // The best tag counts, not the sum. A tag that merely contains a term adds 0.25 * 0.8 =
        // 0.2, which alone does not exceed keepThreshold; an equal tag adds 0.25 and does.
        double tagScore = 0;
        for (const QString& tag : tags) {
            const QString lt = RetrievalText::form(tag);
            tagScore = std::max(tagScore, trigramSimilarity(lt, q));
            for (const QString& term : canonicalTerms) {
                if (term == lt)
                    tagScore = 1.0;
                else if (RetrievalText::contains(lt, term))
                    tagScore = std::max(tagScore, retrieval::tagContainsTerm);
            }
        }
        total += retrieval::tagPartWeight * tagScore;
    }

    // Unlike tags, matching keywords add up, each giving its own bonus, though several terms in
    // one keyword count once.
    for (const QString& keyword : chunk.keywords()) {
        const QString lk = RetrievalText::form(keyword);
        const bool matches = std::any_of(canonicalTerms.begin(), canonicalTerms.end(),
                                         [&](const QString& term) { return RetrievalText::contains(lk, term); });
        if (matches)
            total += retrieval::keywordBonus;
    }
    // The parts can add up to more than 1, with a single keyword already to 1.05.
    return std::min(total, 1.0);
}

QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>& notes, qsizetype limit)
{
    if (text::trimmedWhitespace(query).isEmpty() || limit <= 0)
        return {};
    const QString q = text::lowercased(query);
    QStringList tokens = tokenizeQuery(query);
    // A query made up of stop words leaves no tokens; its words are then used after all, in typed
    // order.
    if (tokens.isEmpty()) {
        for (const QString& word : splitWords(q)) {
            if (RetrievalText::characterCount(word) >= kMinimumTokenLength)
                tokens.append(word);
        }
    }
    const QList<QueryExpansionEntry> entries = expandQuery(q, tokens).entries;

    QList<SearchResult> results;
    for (const Note* note : notes) {
        const double title = titleScore(*note, q);
        for (const Chunk* chunk : note->chunks()) {
            double score = scoreChunk(*chunk, *note, q, entries);
            // A full title match adds 0.5, enough to keep every chunk of the note even when its
            // text matches nothing.
            if (title > retrieval::titleBonusThreshold)
                score = std::min(score + retrieval::titleBonusWeight * title, 1.0);
            if (score > retrieval::keepThreshold) {
                results.append(SearchResult{chunk->id(), chunk->id(), note->id(), note->displayTitle(), chunk->text(),
                                            chunk->startChar(), chunk->endChar(), score, note->tags()});
            }
        }
    }
    // Sorting comes before the cut, so the limit drops the lowest scores; stability preserves the
    // order in which ties were appended.
    std::stable_sort(results.begin(), results.end(),
                     [](const SearchResult& a, const SearchResult& b) { return a.score > b.score; });
    if (results.size() > limit)
        results.resize(limit);
    return results;
}

QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>& notes, qsizetype limit,
                                    RetrievalIndex& index)
{
    // The limit is applied during ranking, so texts are looked up only for the hits returned.
    QList<SearchResult> results = rankSnapshot(index.snapshot(notes), query, limit);
    fillPassageTexts(results, notes);
    return results;
}

namespace {

// Gives the result its chunk's text; false when the chunk is not among the chunks of `notes`.
template <typename NotePointer>
bool fillPassageText(SearchResult& result, const std::vector<NotePointer>& notes)
{
    // Matches by id rather than by address, since a result holds only ids.
    const auto note = std::find_if(notes.begin(), notes.end(), [&](const Note* n) { return n->id() == result.noteId; });
    if (note == notes.end())
        return false;
    for (const Chunk* chunk : (*note)->chunks()) {
        if (chunk->id() == result.chunkId) {
            result.text = chunk->text();
            return true;
        }
    }
    return false;
}

} // namespace

void fillPassageTexts(QList<SearchResult>& results, const std::vector<Note*>& notes)
{
    // The outcome is ignored here: a result whose chunk is not found stays in the list with its
    // text unchanged.
    for (SearchResult& result : results)
        fillPassageText(result, notes);
}

void fillPassageTextsDroppingGone(QList<SearchResult>& results, const std::vector<const Note*>& notes)
{
    QList<SearchResult> kept;
    kept.reserve(results.size());
    for (SearchResult& result : results) {
        // The text is filled in before the move, while the result is still whole.
        if (fillPassageText(result, notes))
            kept.append(std::move(result));
    }
    results = std::move(kept);
}

} // namespace pellora
