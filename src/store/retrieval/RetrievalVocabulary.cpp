/*
 * Numbers words, separators and trigrams in order of first appearance, so that texts can be held
 * and compared as integers. Adding a word also stores its character count and its sorted set of
 * trigram numbers, growing the trigram table as needed. The const lookups leave the tables as they
 * are, so a query can be measured against the stored words, with jaccard comparing two such sets.
 */
#include "store/retrieval/RetrievalVocabulary.h"

#include "base/GraphemeMap.h"
#include "store/retrieval/RetrievalText.h"

#include <algorithm>

namespace pellora {

namespace {

// Holds when each UTF-16 unit is a character by itself: combining marks start at U+0300, and a
// carriage return may join a line feed into one character. Such text can be cut by unit index.
bool isPlain(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

} // namespace

std::optional<int> RetrievalVocabulary::find(const QString& word) const
{
    const auto it = m_wordIds.constFind(word);
    if (it == m_wordIds.constEnd())
        return std::nullopt;
    return *it;
}

int RetrievalVocabulary::add(const QString& word)
{
    const auto it = m_wordIds.constFind(word);
    if (it != m_wordIds.constEnd())
        return *it;
    const int id = static_cast<int>(m_words.size());
    m_words.push_back(Word{word, RetrievalText::characterCount(word), trigramIds(word)});
    m_wordIds.insert(word, id);
    return id;
}

// Separators are numbered apart from words, so the same number can stand for one of each.
int RetrievalVocabulary::addSeparator(const QString& separator)
{
    const auto it = m_separatorIds.constFind(separator);
    if (it != m_separatorIds.constEnd())
        return *it;
    const int id = static_cast<int>(m_separators.size());
    m_separators.push_back(separator);
    m_separatorIds.insert(separator, id);
    return id;
}

template <class Lookup>
std::vector<int> RetrievalVocabulary::trigramIdsWith(const QString& text, Lookup lookup)
{
    std::vector<int> ids;
    // A text of fewer than three characters is its own single trigram.
    if (isPlain(text)) {
        if (text.size() < 3)
            return {lookup(text)};
        ids.reserve(static_cast<size_t>(text.size() - 2));
        for (qsizetype i = 0; i + 3 <= text.size(); ++i)
            ids.push_back(lookup(text.mid(i, 3)));
    } else {
        const GraphemeMap characters(text);
        if (characters.count() < 3)
            return {lookup(text)};
        for (qsizetype i = 0; i + 3 <= characters.count(); ++i)
            ids.push_back(lookup(characters.mid(i, 3)));
    }
    // jaccard's merge needs ascending, distinct numbers: "banana" gives ban, ana, nan, ana, so
    // four numbers become three.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<int> RetrievalVocabulary::trigramIds(const QString& text)
{
    return trigramIdsWith(text, [this](const QString& trigram) {
        const auto it = m_trigramIds.constFind(trigram);
        if (it != m_trigramIds.constEnd())
            return *it;
        const int id = static_cast<int>(m_trigramIds.size());
        m_trigramIds.insert(trigram, id);
        return id;
    });
}

std::vector<int> RetrievalVocabulary::trigramIds(const QString& text) const
{
    QHash<QString, int> unknown;
    return trigramIdsWith(text, [this, &unknown](const QString& trigram) {
        const auto it = m_trigramIds.constFind(trigram);
        if (it != m_trigramIds.constEnd())
            return *it;
        const auto seen = unknown.constFind(trigram);
        if (seen != unknown.constEnd())
            return *seen;
        // Stored numbers start at 0, so -1, -2 and so on match no stored trigram yet still count
        // towards the set's size and lower the similarity. They hold for this call only: two
        // results of this overload may use -1 for different trigrams.
        const int id = -1 - static_cast<int>(unknown.size());
        unknown.insert(trigram, id);
        return id;
    });
}

double RetrievalVocabulary::jaccard(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.empty() || b.empty())
        return 0;
    size_t shared = 0;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    // Shared over union: {1,2,3} and {2,3,4} share 2, giving 2 / (3 + 3 - 2) = 0.5.
    return static_cast<double>(shared) / static_cast<double>(a.size() + b.size() - shared);
}

// Counts capacities, not sizes, because spare room takes memory too; text takes two bytes per
// UTF-16 unit.
qsizetype RetrievalVocabulary::approximateBytes() const
{
    qsizetype bytes = static_cast<qsizetype>(m_words.capacity() * sizeof(Word));
    for (const Word& word : m_words)
        bytes += word.text.capacity() * 2 + 24 + static_cast<qsizetype>(word.trigrams.capacity() * sizeof(int));
    // Hash nodes: key, value and bookkeeping; the keys share the words' text.
    bytes += m_wordIds.size() * 48 + m_trigramIds.size() * (48 + 3 * 2 + 24);
    for (const QString& separator : m_separators)
        bytes += separator.capacity() * 2 + 24 + 48;
    return bytes;
}

} // namespace pellora
