/*
 * Answers a question by quoting a note instead of generating text. The question is reduced to
 * keywords, each source is scored by how many of them its passage or label contains, and the best
 * one's snippet becomes the answer. Both the question and the searched texts are lower-cased
 * first, so letter case does not affect the score. When there are no sources, or none scores, a
 * fixed sentence is returned with no citation.
 */
#include "chat/ExtractiveAnswer.h"

#include "base/Graphemes.h"
#include "base/Text.h"

namespace pellora {

namespace {

// A hashed copy of the list for quick lookups, built on the first call. Taking both iterators from
// separate calls works because extractiveStopWords returns a reference to one static list.
const QSet<QString>& stopWordSet()
{
    static const QSet<QString> set(extractiveStopWords().cbegin(), extractiveStopWords().cend());
    return set;
}

} // namespace

// Entries have to be lower case, since questionKeywords lower-cases the question before looking
// words up.
const QStringList& extractiveStopWords()
{
    static const QStringList words{
        QStringLiteral("what"),     QStringLiteral("is"),       QStringLiteral("the"),    QStringLiteral("a"),
        QStringLiteral("an"),       QStringLiteral("are"),      QStringLiteral("was"),    QStringLiteral("were"),
        QStringLiteral("be"),       QStringLiteral("been"),     QStringLiteral("being"),  QStringLiteral("have"),
        QStringLiteral("has"),      QStringLiteral("had"),      QStringLiteral("do"),     QStringLiteral("does"),
        QStringLiteral("did"),      QStringLiteral("will"),     QStringLiteral("would"),  QStringLiteral("could"),
        QStringLiteral("should"),   QStringLiteral("may"),      QStringLiteral("might"),  QStringLiteral("must"),
        QStringLiteral("can"),      QStringLiteral("need"),     QStringLiteral("my"),     QStringLiteral("our"),
        QStringLiteral("your"),     QStringLiteral("their"),    QStringLiteral("this"),   QStringLiteral("that"),
        QStringLiteral("these"),    QStringLiteral("those"),    QStringLiteral("it"),     QStringLiteral("its"),
        QStringLiteral("about"),    QStringLiteral("for"),      QStringLiteral("from"),   QStringLiteral("with"),
        QStringLiteral("how"),      QStringLiteral("much"),     QStringLiteral("many"),   QStringLiteral("where"),
        QStringLiteral("when"),     QStringLiteral("why"),      QStringLiteral("which"),  QStringLiteral("who"),
        QStringLiteral("whom"),     QStringLiteral("tell"),     QStringLiteral("me"),     QStringLiteral("show"),
        QStringLiteral("find"),     QStringLiteral("get"),      QStringLiteral("please"), QStringLiteral("create"),
        QStringLiteral("make"),     QStringLiteral("give"),     QStringLiteral("help"),   QStringLiteral("want"),
        QStringLiteral("like"),     QStringLiteral("one"),      QStringLiteral("some"),   QStringLiteral("any"),
        QStringLiteral("all"),      QStringLiteral("week"),     QStringLiteral("day"),    QStringLiteral("today"),
        QStringLiteral("yesterday"), QStringLiteral("tomorrow"), QStringLiteral("called"), QStringLiteral("name"),
        QStringLiteral("named"),
    };
    return words;
}

QStringList questionKeywords(const QString& question)
{
    const QSet<QString>& stopWords = stopWordSet();
    QStringList keywords;
    for (const QString& word : text::splitOnNonAlphanumerics(text::lowercased(question))) {
        if (Graphemes::count(word) > 1 && !stopWords.contains(word))
            keywords.append(word);
    }
    return keywords;
}

ExtractiveAnswer ExtractiveAnswer::make(const QString& question, const QList<CitationSource>& sources)
{
    if (sources.isEmpty())
        return {QStringLiteral("I couldn't find any notes matching your question."), {}};

    const QStringList keywords = questionKeywords(question);
    // Starting from a score of 0 means a source without a matching keyword can never be chosen. A
    // question made of stop words alone has no keywords, so best stays -1 and the "closely match"
    // reply is given.
    qsizetype best = -1;
    qsizetype bestScore = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString fullText = text::lowercased(sources[i].fullText);
        const QString label = text::lowercased(sources[i].parentInfo);
        qsizetype score = 0;
        // A keyword counts once per source, even when both passage and label hold it, but a word
        // repeated in the question counts again for each repeat. With keywords "budget" and
        // "march", a source holding "budget" in both places scores 1, and one with "budget" in its
        // passage and "march" in its label scores 2 and wins.
        for (const QString& keyword : keywords) {
            if (text::contains(fullText, keyword) || text::contains(label, keyword))
                ++score;
        }
        // Strictly greater: among equal scores the earlier source wins.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0)
        return {QStringLiteral("I couldn't find notes that closely match your question."), {}};

    // A reference into the caller's list; the returned answer holds its own copy, so it does not
    // depend on that list afterwards.
    const CitationSource& source = sources[best];
    // Whole characters only: a label whose space carries a mark keeps it, with no orphan mark.
    const QString title = text::removingWholeOccurrences(source.parentInfo, u"Note: ");
    // Scoring looks at the full passage, while the answer quotes the shorter snippet.
    const QString text = QStringLiteral("From your note \"") + title + QStringLiteral("\":\n\n") + source.snippet;
    return {text, {source}};
}

} // namespace pellora
