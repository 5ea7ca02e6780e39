/*
 * Checks how an answer is put together from the retrieved sources without a language model. A
 * question is reduced to keywords, the sources are scored by the keywords they contain, and the
 * best one is quoted under its note's name and returned as the sole citation. When nothing can be
 * quoted, one of two fixed sentences is the text and the citation list is empty. The tests follow
 * that path from keyword splitting through scoring to the wording of the answer.
 */
#include "chat/ExtractiveAnswer.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Builds a source whose id, parent id and label derive from the number and title: 2 and "Offsite"
// give "S2", "note-2" and "Note: Offsite". Without a snippet the full text is used for both, so a
// test passes one only when the two must differ.
CitationSource source(qint64 number, const QString& title, const QString& fullText, const QString& snippet = {})
{
    return CitationSource{QStringLiteral("S%1").arg(number),
                          number,
                          ParentType::note,
                          QStringLiteral("note-%1").arg(number),
                          "Note: " + title,
                          0,
                          fullText.size(),
                          snippet.isEmpty() ? fullText : snippet,
                          fullText,
                          {},
                          0.5};
}

TEST(QuestionKeywords, LeavesOutStopWordsAndSingleCharacters)
{
    const struct {
        const char* question;
        QStringList keywords;
    } cases[] = {
        {"What is the plan for today?", {"plan"}},
        {"Is it on?", {"on"}},
        {"What is this?", {}},
        {"Budget 2024 budget!", {"budget", "2024", "budget"}},
        {"Who's in the Q3 review, à Paris?", {"in", "q3", "review", "paris"}},
        {"x y z", {}},
        {"", {}},
        // A space carrying a combining mark separates words as a whole: the mark is no word part.
        {"plan \xCC\xA3x", {"plan"}},
        {"budget\xE3\x80\x80\xCC\x81review", {"budget", "review"}},
    };
    // Order and repeats are kept, since the scoring depends on repeats: "Budget 2024 budget!"
    // gives three keywords. "Q3" survives with two characters while "à" is dropped as one.
    for (const auto& c : cases)
        EXPECT_EQ(questionKeywords(c.question), c.keywords) << c.question;
    // One character although two code points: dropped like any single letter.
    EXPECT_EQ(questionKeywords(QString::fromUtf8("e\xCC\x81 menu")), QStringList{"menu"});
    // Adding or removing a stop word changes this count, so such an edit has to be made here as
    // well.
    EXPECT_EQ(extractiveStopWords().size(), 73);
}

TEST(ExtractiveAnswer, NoSourcesAndNoMatches)
{
    // An empty source list has its own sentence, distinct from the one for sources that don't
    // match.
    const ExtractiveAnswer none = ExtractiveAnswer::make("Where is the plan?", {});
    EXPECT_EQ(none.text, "I couldn't find any notes matching your question.");
    EXPECT_TRUE(none.citedSources.isEmpty());

    const QList<CitationSource> sources{source(1, "Groceries", "Milk and eggs")};
    // Every word here is a stop word, so no keyword is left to score. The rocket question below
    // reaches the same sentence by another way: its keyword exists but occurs in no source.
    const ExtractiveAnswer onlyStopWords = ExtractiveAnswer::make("What is this?", sources);
    EXPECT_EQ(onlyStopWords.text, "I couldn't find notes that closely match your question.");
    EXPECT_TRUE(onlyStopWords.citedSources.isEmpty());
    EXPECT_EQ(ExtractiveAnswer::make("Where is the rocket?", sources).text,
              "I couldn't find notes that closely match your question.");
}

TEST(ExtractiveAnswer, QuotesTheSnippetOfTheBestSourceCitingItAlone)
{
    const QList<CitationSource> sources{
        source(1, "Groceries", "Milk and eggs"),
        source(2, "Offsite", "Venue booked", "Venue booked"),
        source(3, "Launch", "The launch planning starts Monday with the budget review.", "The launch planning starts"),
    };
    const ExtractiveAnswer answer = ExtractiveAnswer::make("What about the launch plan budget?", sources);
    // The word "budget" stands in the full text but not in the snippet, and the answer still
    // quotes just the snippet.
    EXPECT_EQ(answer.text, "From your note \"Launch\":\n\nThe launch planning starts");
    ASSERT_EQ(answer.citedSources.size(), 1);
    EXPECT_EQ(answer.citedSources.first().sourceNumber, 3) << "keeps its own number";
    EXPECT_EQ(answer.citedSources.first(), sources[2]);
}

TEST(ExtractiveAnswer, ScoringRules)
{
    // Equal scores: the lower number wins.
    const QList<CitationSource> tied{source(1, "A", "the plan"), source(2, "B", "plan again")};
    // Each source contains "plan" and so scores 1.
    EXPECT_EQ(ExtractiveAnswer::make("plan", tied).citedSources.first().sourceNumber, 1);

    // A keyword found only in the label counts.
    const QList<CitationSource> labelled{source(1, "Misc", "nothing here"), source(2, "Ideas", "nothing here")};
    // The match comes from "Note: Ideas", as both full texts are the same.
    EXPECT_EQ(ExtractiveAnswer::make("ideas", labelled).citedSources.first().sourceNumber, 2);

    // 'note' is in every label, so it adds one to every score and the order decides.
    const QList<CitationSource> everyLabel{source(1, "Alpha", "x"), source(2, "Beta", "budget")};
    EXPECT_EQ(ExtractiveAnswer::make("note", everyLabel).citedSources.first().sourceNumber, 1);
    // Alpha scores 1 for "note", while Beta scores 2 for "note" and "budget", so the earlier
    // position no longer decides.
    EXPECT_EQ(ExtractiveAnswer::make("note budget", everyLabel).citedSources.first().sourceNumber, 2);

    // A repeated keyword counts twice for every source that has it.
    const QList<CitationSource> repeats{source(1, "One", "alpha beta gamma"), source(2, "Two", "delta delta")};
    // The first source scores 2, for alpha and beta; the second scores 3, one for each "delta" in
    // the question. If repeats were merged, the first would win by 2 to 1.
    EXPECT_EQ(ExtractiveAnswer::make("alpha beta delta delta delta", repeats).citedSources.first().sourceNumber, 2);

    // Keywords are matched in lower case against lower-cased text; digits count.
    const QList<CitationSource> years{source(1, "Old", "Budget 2023"), source(2, "New", "BUDGET 2024")};
    // Both years match "budget", but only the second contains "2024", which makes it 2 against 1.
    EXPECT_EQ(ExtractiveAnswer::make("2024 budget", years).citedSources.first().sourceNumber, 2);
}

TEST(ExtractiveAnswer, NamesTheNoteWithEveryWholeLabelWordRemoved)
{
    // The helper puts its own "Note: " before each title, so "Note: Ideas" is tested as "Note:
    // Note: Ideas" and both labels have to go. In the last case the first label is removed and the
    // second stays, because its space belongs to the marked character.
    const struct {
        QString title;
        QString named;
    } cases[] = {
        {QStringLiteral("Ideas"), QStringLiteral("Ideas")},
        {QStringLiteral("Note: Ideas"), QStringLiteral("Ideas")},
        {QStringLiteral("Ideas. Note: draft"), QStringLiteral("Ideas. draft")},
        // The label's space then carries a mark: "Note: " would end inside that character.
        {QStringLiteral(u"\u0323x"), QStringLiteral(u"Note: \u0323x")},
        {QStringLiteral(u"Note: \u0323x"), QStringLiteral(u"Note: \u0323x")},
    };
    for (const auto& c : cases) {
        // The question's one word occurs in the text, so each case gets past the scoring and
        // reaches the naming of the note.
        const ExtractiveAnswer answer = ExtractiveAnswer::make("nothing", {source(1, c.title, "nothing here")});
        EXPECT_EQ(answer.text, "From your note \"" + c.named + "\":\n\nnothing here") << c.title.toStdString();
    }
}

} // namespace
} // namespace pellora
