#pragma once

#include <QString>
#include <QStringList>

namespace pellora {

// One dictionary for checking words. Not thread-safe: one thread uses it (the spelling
// service's worker).
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    virtual bool isCorrect(const QString& word) = 0;
    // The dictionary's guesses for a misspelt word, best first, at most `limit`.
    virtual QStringList suggestions(const QString& word, int limit) = 0;
    // Accepted from now on, in every later run too.
    virtual void addToPersonalDictionary(const QString& word) = 0;
    // Accepted until the app quits.
    virtual void ignoreForSession(const QString& word) = 0;
};

} // namespace pellora
