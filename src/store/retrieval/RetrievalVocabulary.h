#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace pellora {

// The distinct words of the indexed chunk texts (and what separates them) and the trigrams of words, titles and tags,
// each with a number, so that a question is matched against every word once instead of against
// every chunk. Words are in retrieval form. Numbers never change: words are only ever added.
class RetrievalVocabulary {
public:
    struct Word {
        QString text;
        qsizetype length = 0;      // in characters
        std::vector<int> trigrams; // sorted trigram numbers
    };

    qsizetype size() const { return static_cast<qsizetype>(m_words.size()); }
    const Word& word(int id) const { return m_words[static_cast<size_t>(id)]; }

    std::optional<int> find(const QString& word) const;
    // The word's number, adding it first when it is new.
    int add(const QString& word);

    // What lies between words (spaces, punctuation), numbered apart from the words.
    const QString& separator(int id) const { return m_separators[static_cast<size_t>(id)]; }
    int addSeparator(const QString& separator);

    // The sorted, distinct trigram numbers of a text in retrieval form. `addMissing` numbers
    // new trigrams; otherwise a trigram never seen gets a negative number of its own (it can
    // match nothing indexed), so this overload is safe on a shared, read-only vocabulary.
    std::vector<int> trigramIds(const QString& text);
    std::vector<int> trigramIds(const QString& text) const;

    // Size of the intersection over the size of the union of two sorted number sets; 0 when
    // either is empty.
    static double jaccard(const std::vector<int>& a, const std::vector<int>& b);

    // Memory held, roughly, in bytes.
    qsizetype approximateBytes() const;

private:
    template <class Lookup>
    static std::vector<int> trigramIdsWith(const QString& text, Lookup lookup);

    std::vector<Word> m_words;
    QHash<QString, int> m_wordIds;
    QHash<QString, int> m_trigramIds;
    std::vector<QString> m_separators;
    QHash<QString, int> m_separatorIds;
};

} // namespace pellora
