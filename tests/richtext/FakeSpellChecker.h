/*
 * Answers spelling questions from words and guesses held in memory. Learning a word and ignoring
 * it both add to the same set, so that one object accepts the word from then on. The factory
 * builds a separate checker on each call, from the same starting lists.
 */
#pragma once

#include "richtext/spelling/SpellChecker.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace pellora::test {

// A dictionary of a few words for tests: everything else is misspelt, with the guesses given.
class FakeSpellChecker : public SpellChecker {
public:
    explicit FakeSpellChecker(QSet<QString> words, QHash<QString, QStringList> guesses = {})
        : m_words(std::move(words)), m_guesses(std::move(guesses))
    {
    }

    // A capitalised form passes when the lower-case word is known, but not the reverse: "milk"
    // admits "Milk", while "Paris" does not admit "paris".
    bool isCorrect(const QString& word) override { return m_words.contains(word.toLower()) || m_words.contains(word); }
    QStringList suggestions(const QString& word, int limit) override { return m_guesses.value(word).mid(0, limit); }
    void addToPersonalDictionary(const QString& word) override { m_words.insert(word); }
    void ignoreForSession(const QString& word) override { m_words.insert(word); }

private:
    QSet<QString> m_words;
    QHash<QString, QStringList> m_guesses;
};

inline auto fakeCheckerFactory(QSet<QString> words, QHash<QString, QStringList> guesses = {})
{
    // The lambda keeps copies, so words added to one checker do not show up in the next.
    return [words, guesses]() -> std::unique_ptr<SpellChecker> {
        return std::make_unique<FakeSpellChecker>(words, guesses);
    };
}

} // namespace pellora::test
