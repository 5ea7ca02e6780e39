/*
 * Decides whether a question can be searched alone or needs the previous question in front of it
 * for context. The question is split into lower-case words for that decision only; the search text
 * is built from the question as it was passed in.
 */
#include "chat/FollowUpSearchQuery.h"

#include "base/Text.h"

#include <algorithm>

namespace pellora {

namespace {

// A question this short is too thin to search on its own.
constexpr qsizetype followUpWordLimit = 4;

} // namespace

// Lookups are made with lower-cased words, so new entries have to be lower case.
const QSet<QString>& referringWords()
{
    static const QSet<QString> words{
        QStringLiteral("it"),    QStringLiteral("its"),   QStringLiteral("that"),  QStringLiteral("this"),
        QStringLiteral("those"), QStringLiteral("these"), QStringLiteral("they"),  QStringLiteral("them"),
        QStringLiteral("their"), QStringLiteral("he"),    QStringLiteral("she"),   QStringLiteral("him"),
        QStringLiteral("her"),   QStringLiteral("his"),   QStringLiteral("there"), QStringLiteral("then"),
        QStringLiteral("one"),   QStringLiteral("ones"),  QStringLiteral("same"),  QStringLiteral("also"),
        QStringLiteral("else"),  QStringLiteral("more"),
    };
    return words;
}

QString followUpSearchQuery(const QString& question, const std::optional<QString>& previousQuestion)
{
    if (!previousQuestion)
        return question;
    // A blank previous question counts as none; otherwise the result would merely gain a leading
    // space.
    const QString previous = text::trimmedWhitespaceAndNewlines(*previousQuestion);
    if (previous.isEmpty())
        return question;

    const QStringList words = text::splitOnNonAlphanumerics(text::lowercased(question));
    const QSet<QString>& referring = referringWords();
    const bool refersBack = std::any_of(words.cbegin(), words.cend(),
                                        [&](const QString& word) { return referring.contains(word); });
    // "Budget for March" has three words and gets the previous question in front. "What was the
    // budget for March?" has six and no referring word, so it is searched alone, while "What did
    // she say about the budget?" is joined because of "she".
    if (refersBack || words.size() <= followUpWordLimit)
        return previous + QLatin1Char(' ') + question;
    return question;
}

} // namespace pellora
