#include "store/retrieval/RetrievalSnapshot.h"

#include "base/Text.h"
#include "store/retrieval/QueryAnalysis.h"
#include "store/retrieval/RankedRetrieval.h"
#include "store/retrieval/RetrievalText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <cstdint>

namespace pellora {

namespace {

// Bits of the per-word filters: at most this many multi-word synonym parts and phrase pieces
// take part (the filters only ever skip chunks that cannot match, so fewer is still correct).
constexpr int kFilterBits = 32;

struct MultiWordTerm {
    QString text;  // retrieval form, with its space(s)
    QString first; // the part before the first space
    QString last;  // the part after the last space
};

// One piece of the query between word separators, and whether separators bound it in the
// query: a chunk holding the whole query has a word equal to, starting with, ending with or
// containing the piece accordingly.
struct PhrasePiece {
    QString text;
    bool separatorBefore = false;
    bool separatorAfter = false;
};

struct EntryPlan {
    QString token;
    qsizetype tokenLength = 0;
    std::optional<int> tokenId;
    std::vector<int> tokenTrigrams; // only for tokens long enough for near spellings
    QStringList singleSynonyms;
    std::vector<qsizetype> singleSynonymLengths;
    std::vector<int> multiWord; // indexes into QueryPlan::multiWord
};

struct QueryPlan {
    QString q;
    qsizetype qLength = 0;
    std::vector<int> qTrigrams;
    // The query's distinct words of at least two characters: how many, and the numbers of those
    // the vocabulary knows (a word it does not know is in no title).
    qsizetype qWordCount = 0;
    std::vector<int> qWordIds;
    std::vector<EntryPlan> entries;
    QStringList terms; // every token and synonym, retrieval form
    std::vector<MultiWordTerm> multiWord;
    std::vector<PhrasePiece> pieces;
    uint32_t lastPiece = 0; // the bit of the last piece; 0 when there are none
};

QSet<QString> wordsOfAtLeastTwoCharacters(const QString& form)
{
    QSet<QString> words;
    for (const QString& word : splitWords(form)) {
        if (RetrievalText::characterCount(word) >= kMinimumTokenLength)
            words.insert(word);
    }
    return words;
}

// The query's words cut exactly as the chunks' words are (whole characters), so a chunk that
// holds the query holds every piece in one of its words.
std::vector<PhrasePiece> phrasePieces(const QString& q)
{
    std::vector<PhrasePiece> pieces;
    for (const TextRange& word : text::wordRanges(q)) {
        if (static_cast<int>(pieces.size()) == kFilterBits)
            break;
        pieces.push_back({q.mid(word.start, word.length), word.start > 0, word.end() < q.size()});
    }
    return pieces;
}

QueryPlan planQuery(const QString& query, const RetrievalVocabulary& vocabulary)
{
    QueryPlan plan;
    const QString lowered = text::lowercased(query);
    plan.q = text::canonicalForm(lowered);
    plan.qLength = RetrievalText::characterCount(plan.q);
    plan.qTrigrams = vocabulary.trigramIds(plan.q);
    const QSet<QString> qWords = wordsOfAtLeastTwoCharacters(plan.q);
    plan.qWordCount = qWords.size();
    for (const QString& word : qWords) {
        if (const auto id = vocabulary.find(word))
            plan.qWordIds.push_back(*id);
    }
    std::sort(plan.qWordIds.begin(), plan.qWordIds.end());

    QStringList tokens = tokenizeQuery(query);
    if (tokens.isEmpty()) {
        for (const QString& word : splitWords(lowered)) {
            if (RetrievalText::characterCount(word) >= kMinimumTokenLength)
                tokens.append(word);
        }
    }
    const QList<QueryExpansionEntry> entries = expandQuery(lowered, tokens).entries;
    for (const QString& term : expandedTermList(entries))
        plan.terms.append(text::canonicalForm(term));

    for (const QueryExpansionEntry& entry : entries) {
        EntryPlan e;
        e.token = text::canonicalForm(entry.token);
        e.tokenLength = RetrievalText::characterCount(e.token);
        e.tokenId = vocabulary.find(e.token);
        if (e.tokenLength >= retrieval::prefixMinimumLength)
            e.tokenTrigrams = vocabulary.trigramIds(e.token);
        for (const QString& synonym : entry.synonyms) {
            const QString s = text::canonicalForm(synonym);
            if (!s.contains(u' ')) {
                e.singleSynonyms.append(s);
                e.singleSynonymLengths.push_back(RetrievalText::characterCount(s));
                continue;
            }
            auto known = std::find_if(plan.multiWord.begin(), plan.multiWord.end(),
                                      [&](const MultiWordTerm& m) { return m.text == s; });
            if (known == plan.multiWord.end()) {
                plan.multiWord.push_back({s, s.left(s.indexOf(u' ')), s.mid(s.lastIndexOf(u' ') + 1)});
                known = plan.multiWord.end() - 1;
            }
            e.multiWord.push_back(static_cast<int>(known - plan.multiWord.begin()));
        }
        plan.entries.push_back(std::move(e));
    }
    plan.pieces = phrasePieces(plan.q);
    plan.lastPiece = plan.pieces.empty() ? 0 : uint32_t(1) << (plan.pieces.size() - 1);
    return plan;
}

// termMatchScore of one word against one term: 1.0, 0.85 or 0.
double wordMatch(const RetrievalVocabulary::Word& word, int wordId, const QString& term, qsizetype termLength,
                 std::optional<int> termId)
{
    if (termId ? *termId == wordId : word.text == term)
        return retrieval::exactMatch;
    if (termLength < retrieval::prefixMinimumLength)
        return 0;
    if (RetrievalText::hasPrefix(word.text, term))
        return retrieval::prefixMatch;
    if (word.length >= retrieval::prefixMinimumLength && RetrievalText::hasPrefix(term, word.text))
        return retrieval::prefixMatch;
    return 0;
}

// How each word of the vocabulary bears on this question, for the words that bear on it at all.
class WordRelevance {
public:
    WordRelevance(const QueryPlan& plan, const RetrievalVocabulary& vocabulary)
        : m_entries(plan.entries.size())
        , m_lastPiece(plan.lastPiece)
        , m_slots(static_cast<size_t>(vocabulary.size()), -1)
    {
        const qsizetype n = static_cast<qsizetype>(plan.entries.size());
        std::vector<double> match(static_cast<size_t>(n));
        std::vector<uint8_t> synonym(static_cast<size_t>(n));
        std::vector<double> similar(static_cast<size_t>(n));
        for (int id = 0; id < vocabulary.size(); ++id) {
            const RetrievalVocabulary::Word& word = vocabulary.word(id);
            bool relevant = false;
            for (qsizetype e = 0; e < n; ++e) {
                const EntryPlan& entry = plan.entries[static_cast<size_t>(e)];
                match[e] = wordMatch(word, id, entry.token, entry.tokenLength, entry.tokenId);
                synonym[e] = 0;
                for (qsizetype k = 0; k < entry.singleSynonyms.size() && !synonym[e]; ++k) {
                    synonym[e] = wordMatch(word, id, entry.singleSynonyms[k], entry.singleSynonymLengths[k],
                                           std::nullopt) != 0;
                }
                similar[e] = 0;
                if (entry.tokenLength >= retrieval::prefixMinimumLength
                    && std::abs(word.length - entry.tokenLength) <= retrieval::nearSpellingLengthSlack) {
                    const double s = RetrievalVocabulary::jaccard(word.trigrams, entry.tokenTrigrams);
                    // Only a similarity that reaches the minimum can decide a chunk's best.
                    if (s >= retrieval::nearSpellingMinimum)
                        similar[e] = s;
                }
                relevant = relevant || match[e] != 0 || synonym[e] || similar[e] != 0;
            }
            uint32_t multiWordBits = 0;
            for (size_t k = 0; k < plan.multiWord.size() && k < kFilterBits / 2; ++k) {
                if (word.text.endsWith(plan.multiWord[k].first))
                    multiWordBits |= uint32_t(1) << (2 * k);
                if (word.text.startsWith(plan.multiWord[k].last))
                    multiWordBits |= uint32_t(1) << (2 * k + 1);
            }
            uint32_t pieceBits = 0;
            for (size_t p = 0; p < plan.pieces.size(); ++p) {
                const PhrasePiece& piece = plan.pieces[p];
                const bool fits = piece.separatorBefore && piece.separatorAfter ? word.text == piece.text
                                  : piece.separatorBefore                      ? word.text.startsWith(piece.text)
                                  : piece.separatorAfter                       ? word.text.endsWith(piece.text)
                                                                               : word.text.contains(piece.text);
                if (fits)
                    pieceBits |= uint32_t(1) << p;
            }
            if (!relevant && multiWordBits == 0 && pieceBits == 0)
                continue;
            m_slots[static_cast<size_t>(id)] = static_cast<int>(m_multiWordBits.size());
            m_match.insert(m_match.end(), match.begin(), match.end());
            m_synonym.insert(m_synonym.end(), synonym.begin(), synonym.end());
            m_similar.insert(m_similar.end(), similar.begin(), similar.end());
            m_multiWordBits.push_back(multiWordBits);
            m_pieceBits.push_back(pieceBits);
        }
    }

    // Folds one chunk's words into per-entry bests.
    struct ChunkMatch {
        std::vector<double> match;
        std::vector<uint8_t> synonym;
        std::vector<double> similar;
        uint32_t multiWordBits = 0;
        // Consecutive words hold the query's pieces in order, as a chunk holding the whole query
        // has them (the separators between pieces are no word's part).
        bool piecesInARow = false;
    };

    void collect(const PackedForm& form, ChunkMatch& out) const
    {
        out.match.assign(m_entries, 0.0);
        out.synonym.assign(m_entries, 0);
        out.similar.assign(m_entries, -1.0);
        out.multiWordBits = 0;
        out.piecesInARow = false;
        // Bit p: the words up to this one hold pieces 0 to p in a row.
        uint32_t run = 0;
        // A word seen again folds in the same values: bests and bits are unchanged by it.
        form.forEachWord([&](int id) {
            const int slot = m_slots[static_cast<size_t>(id)];
            if (slot < 0) {
                run = 0;
                return;
            }
            const size_t base = static_cast<size_t>(slot) * m_entries;
            for (size_t e = 0; e < m_entries; ++e) {
                out.match[e] = std::max(out.match[e], m_match[base + e]);
                out.synonym[e] |= m_synonym[base + e];
                if (m_similar[base + e] != 0)
                    out.similar[e] = std::max(out.similar[e], m_similar[base + e]);
            }
            out.multiWordBits |= m_multiWordBits[static_cast<size_t>(slot)];
            run = ((run << 1) | 1) & m_pieceBits[static_cast<size_t>(slot)];
            out.piecesInARow = out.piecesInARow || (run & m_lastPiece) != 0;
        });
    }

private:
    size_t m_entries;
    uint32_t m_lastPiece;
    std::vector<int> m_slots;
    std::vector<double> m_match;
    std::vector<uint8_t> m_synonym;
    std::vector<double> m_similar;
    std::vector<uint32_t> m_multiWordBits;
    std::vector<uint32_t> m_pieceBits;
};

double titleScoreOf(const NoteFeatures& note, const QueryPlan& plan)
{
    if (note.titleForm == plan.q)
        return 1.0;
    if (RetrievalText::contains(note.titleForm, plan.q))
        return 0.9;
    if (note.titleLength >= 4 && RetrievalText::contains(plan.q, note.titleForm))
        return 0.85;
    if (!note.titleWordIds.empty() && plan.qWordCount > 0) {
        std::vector<int> shared;
        std::set_intersection(note.titleWordIds.begin(), note.titleWordIds.end(), plan.qWordIds.begin(),
                              plan.qWordIds.end(), std::back_inserter(shared));
        const double overlap = static_cast<double>(shared.size())
                               / static_cast<double>(std::min(static_cast<qsizetype>(note.titleWordIds.size()),
                                                              plan.qWordCount));
        if (overlap >= 0.5)
            return 0.7 * overlap;
    }
    const double similarity = RetrievalVocabulary::jaccard(note.titleTrigrams, plan.qTrigrams);
    return similarity > 0.3 ? 0.5 * similarity : 0;
}

double tagScoreOf(const NoteFeatures& note, const QueryPlan& plan)
{
    double score = 0;
    for (qsizetype i = 0; i < note.tagForms.size(); ++i) {
        const QString& lt = note.tagForms[i];
        score = std::max(score, RetrievalVocabulary::jaccard(note.tagTrigrams[static_cast<size_t>(i)], plan.qTrigrams));
        for (const QString& term : plan.terms) {
            if (term == lt)
                score = 1.0;
            else if (RetrievalText::contains(lt, term))
                score = std::max(score, retrieval::tagContainsTerm);
        }
    }
    return score;
}

} // namespace

QList<SearchResult> rankSnapshot(const RetrievalSnapshot& snapshot, const QString& query, qsizetype limit)
{
    if (text::trimmedWhitespace(query).isEmpty() || limit <= 0 || !snapshot.vocabulary)
        return {};
    const RetrievalVocabulary& vocabulary = *snapshot.vocabulary;
    const QueryPlan plan = planQuery(query, vocabulary);
    const WordRelevance relevance(plan, vocabulary);
    const size_t n = plan.entries.size();
    const bool phraseLongEnough = plan.qLength >= retrieval::phraseMinimumLength;

    // Hits are kept as places first; only the ones returned become results.
    struct Hit {
        double score;
        size_t order;
        const RetrievalSnapshot::NoteEntry* note;
        const ChunkFeatures* chunk;
    };
    std::vector<Hit> hits;
    WordRelevance::ChunkMatch found;
    for (size_t i = 0; i < snapshot.notes.size(); ++i) {
        const RetrievalSnapshot::NoteEntry& noteEntry = *snapshot.notes[i];
        // The store's records lie all over memory: ask for the next note's early.
        if (i + 1 < snapshot.notes.size())
            __builtin_prefetch(snapshot.notes[i + 1].get());
        const NoteFeatures& note = *noteEntry.features;
        if (noteEntry.chunks.empty())
            continue;
        const double title = titleScoreOf(note, plan);
        const double tagScore = note.tags.isEmpty() ? 0 : tagScoreOf(note, plan);
        for (size_t c = 0; c < noteEntry.chunks.size(); ++c) {
            const RetrievalSnapshot::ChunkEntry& chunkEntry = noteEntry.chunks[c];
            if (c + 1 < noteEntry.chunks.size()) {
                const ChunkFeatures* next = noteEntry.chunks[c + 1].features.get();
                __builtin_prefetch(next);
                __builtin_prefetch(next->form.data());
            }
            const ChunkFeatures& chunk = *chunkEntry.features;
            relevance.collect(chunk.form, found);
            // Put back together only for a substring test the words could not rule out.
            std::optional<QString> formText;
            const auto formContains = [&](const QString& needle) {
                if (!formText)
                    formText = chunk.form.text(vocabulary);
                return RetrievalText::contains(*formText, needle);
            };

            // The same arithmetic, in the same order, as scoreChunk.
            double total = 0;
            if (n > 0) {
                double sum = 0;
                double best = 0;
                for (size_t e = 0; e < n; ++e) {
                    const EntryPlan& entry = plan.entries[e];
                    double u = found.match[e];
                    if (u == 0 && found.synonym[e])
                        u = retrieval::synonymMatch;
                    if (u == 0) {
                        for (int k : entry.multiWord) {
                            const uint32_t bits = k < kFilterBits / 2 ? uint32_t(3) << (2 * k) : 0;
                            if ((found.multiWordBits & bits) == bits
                                && formContains(plan.multiWord[static_cast<size_t>(k)].text)) {
                                u = retrieval::synonymMatch;
                                break;
                            }
                        }
                    }
                    if (u == 0 && entry.tokenLength >= retrieval::prefixMinimumLength
                        && found.similar[e] >= retrieval::nearSpellingMinimum)
                        u = retrieval::nearSpellingFactor * found.similar[e];
                    sum += u;
                    best = std::max(best, u);
                }
                const double average = sum / static_cast<double>(n);
                total = retrieval::textPartWeight * (0.5 * average + 0.5 * best);
            }
            if (phraseLongEnough && (plan.pieces.empty() || found.piecesInARow)
                && formContains(plan.q))
                total += retrieval::phraseBonus;
            if (!note.tags.isEmpty())
                total += retrieval::tagPartWeight * tagScore;
            for (const QString& keyword : chunkEntry.keywordForms) {
                if (std::any_of(plan.terms.begin(), plan.terms.end(),
                                [&](const QString& term) { return RetrievalText::contains(keyword, term); }))
                    total += retrieval::keywordBonus;
            }
            double score = std::min(total, 1.0);
            if (title > retrieval::titleBonusThreshold)
                score = std::min(score + retrieval::titleBonusWeight * title, 1.0);
            if (score > retrieval::keepThreshold)
                hits.push_back({score, hits.size(), &noteEntry, &chunk});
        }
    }
    // Only the first `limit` are returned: order just those, best first and, among equal
    // scores, in the order they were found (what a stable sort of all would give).
    const size_t kept = std::min(hits.size(), static_cast<size_t>(limit));
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(),
                      [](const Hit& a, const Hit& b) { return a.score > b.score || (a.score == b.score && a.order < b.order); });
    QList<SearchResult> results;
    results.reserve(static_cast<qsizetype>(kept));
    for (size_t i = 0; i < kept; ++i) {
        const NoteFeatures& note = *hits[i].note->features;
        const ChunkFeatures& chunk = *hits[i].chunk;
        results.append(SearchResult{chunk.chunkId, chunk.chunkId, note.noteId, note.displayTitle, QString(),
                                    chunk.startChar, chunk.endChar, hits[i].score, note.tags});
    }
    return results;
}

RetrievalSnapshot RetrievalSnapshotParts::assemble() const
{
    RetrievalSnapshot snapshot;
    snapshot.vocabulary = vocabulary;
    snapshot.notes.reserve(notes.size());
    for (const Record* note : notes) {
        const auto found = entries.constFind(note);
        if (found != entries.constEnd())
            snapshot.notes.push_back(found.value());
    }
    return snapshot;
}

} // namespace pellora
