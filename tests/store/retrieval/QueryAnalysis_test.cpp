/*
 * Checks how a query becomes search terms: it is cut into words, reduced to ordered lower-case
 * tokens, widened with synonyms, and flattened into one term list. The shared word tables supply
 * the stop words, priority words and synonym groups these steps use, so their sizes are checked as
 * well. Token and synonym cases run under each pinned locale; the others run once.
 */
#include "store/retrieval/QueryAnalysis.h"
#include "store/retrieval/RetrievalWordTables.h"

#include "store/notelist/PinnedLocales.h"
#include "store/notelist/TextPrinting.h"

#include <gtest/gtest.h>

#include <QSet>

namespace pellora {
namespace {

// Comparing as sets leaves the order of synonyms open and ignores repeats.
QSet<QString> asSet(const QStringList& words) { return QSet<QString>(words.begin(), words.end()); }

// The token serves as both the query and its only token. A missing entry and an entry without
// synonyms both come back as an empty list.
QStringList synonymsOf(const QString& token)
{
    const auto expansion = expandQuery(token, {token});
    return expansion.entries.isEmpty() ? QStringList() : expansion.entries.first().synonyms;
}

TEST(RetrievalWordTables, SizesAndSharedMembers)
{
    const auto& tables = RetrievalWordTables::shared();
    EXPECT_EQ(tables.stopWords().size(), 126);
    EXPECT_EQ(tables.priorityWords().size(), 14);
    ASSERT_EQ(tables.synonymGroups().size(), 37);
    // Entries are counted per group, so a word that stands in two groups, such as "purchase",
    // counts twice.
    qsizetype entries = 0;
    qsizetype multiWord = 0;
    for (const auto& group : tables.synonymGroups()) {
        entries += group.size();
        for (const auto& word : group) {
            multiWord += word.contains(u' ') ? 1 : 0;
            // Tokens come out of tokenizeQuery in lower case, so an entry with a capital could not
            // equal one.
            EXPECT_EQ(word, word.toLower());
        }
    }
    EXPECT_EQ(entries, 173);
    EXPECT_EQ(multiWord, 10);
    EXPECT_EQ(&RetrievalWordTables::shared(), &tables); // built once
}

// Lower-casing and word rules must not depend on the user's locale.
class RetrievalQueryLocales : public test::PinnedLocaleTest {};

// Stop words and single characters are dropped, repeats are kept, and priority words come before
// the rest, each part sorted. In "review the budget deadline", "the" goes, then "deadline" and
// "review" lead although "budget" sorts before both. In "don't forget" the apostrophe cuts off a
// lone "t", which is too short to stay.
TEST_P(RetrievalQueryLocales, Tokens)
{
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("What are the meeting notes about?"), {QStringLiteral("meeting")}},
        {QStringLiteral("a b c"), {}},
        {QStringLiteral("?!"), {}},
        {QString(), {}},
        {QStringLiteral("budget budget"), {QStringLiteral("budget"), QStringLiteral("budget")}},
        {QStringLiteral("review the budget deadline"),
         {QStringLiteral("deadline"), QStringLiteral("review"), QStringLiteral("budget")}},
        {QStringLiteral("don't forget"), {QStringLiteral("don"), QStringLiteral("forget")}},
        {QStringLiteral("Q3 2024 plans"), {QStringLiteral("2024"), QStringLiteral("plans"), QStringLiteral("q3")}},
        {QStringLiteral("Caf\u00E9"), {QStringLiteral("caf\u00E9")}},
        {QStringLiteral("  URGENT: call Bob\u2019s team-lead  "),
         {QStringLiteral("call"), QStringLiteral("urgent"), QStringLiteral("bob"), QStringLiteral("lead"),
          QStringLiteral("team")}},
        // Stop words are found whatever the case; a single emoji is not a word character.
        {QStringLiteral("THE Dog \U0001F436 DOG"), {QStringLiteral("dog"), QStringLiteral("dog")}},
        // Two characters, counted as the user sees them: an accented letter and its mark are one.
        {QStringLiteral("e\u0301 xe\u0301"), {QStringLiteral("xe\u0301")}},
        // A joiner inside a word belongs to its letter: one Persian word, one Hindi word.
        {QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
         {QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")}},
        {QStringLiteral("\u0915\u094D\u200D\u0937\u092E\u093E \u200Dbudget"),
         {QStringLiteral("budget"), QStringLiteral("\u0915\u094D\u200D\u0937\u092E\u093E")}},
        // Ordered by code points: an astral letter after U+FF21 (UTF-16 order would put it first).
        {QStringLiteral("\U00010400\U00010401 \uFF41\uFF42"),
         {QStringLiteral("\uFF41\uFF42"), QStringLiteral("\U00010428\U00010429")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(tokenizeQuery(c.query), c.expected);
    }
}

// Unlike tokenizeQuery, splitWords neither lowers, sorts nor drops words: "C" keeps its case and
// its place, and "a" survives. The two commas in a row give no empty word, and text made of
// separators alone gives an empty list.
TEST(RetrievalQueryAnalysis, SplitWordsKeepsSingleCharactersAndCase)
{
    EXPECT_EQ(splitWords(QStringLiteral("  a-b,,C d\u00E9j\u00E0 2x ")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("d\u00E9j\u00E0"),
                           QStringLiteral("2x")}));
    EXPECT_TRUE(splitWords(QStringLiteral(" ... ")).isEmpty());
}

// Since the later group wins, synonyms need not go both ways: "shopping" yields "buy", but "buy"
// yields the words of its own later group and not "shopping". In the same way "earnings" yields
// "gain", while "gain" yields "increase" and its companions.
TEST_P(RetrievalQueryLocales, Expansion)
{
    const struct {
        QString token;
        QStringList expected;
    } cases[] = {
        // A word in two groups belongs to the later one.
        {QStringLiteral("purchase"), {QStringLiteral("buy"), QStringLiteral("acquire"), QStringLiteral("get"), QStringLiteral("obtain")}},
        {QStringLiteral("buy"), {QStringLiteral("purchase"), QStringLiteral("acquire"), QStringLiteral("get"), QStringLiteral("obtain")}},
        {QStringLiteral("shopping"),
         {QStringLiteral("groceries"), QStringLiteral("grocery"), QStringLiteral("shop"), QStringLiteral("buy"), QStringLiteral("purchase")}},
        {QStringLiteral("gain"), {QStringLiteral("increase"), QStringLiteral("rise"), QStringLiteral("grow"), QStringLiteral("improve")}},
        {QStringLiteral("earnings"), {QStringLiteral("profit"), QStringLiteral("gain"), QStringLiteral("surplus")}},
        {QStringLiteral("offer"), {QStringLiteral("sell"), QStringLiteral("provide"), QStringLiteral("supply")}},
        {QStringLiteral("boss"), {QStringLiteral("ceo"), QStringLiteral("chief executive"), QStringLiteral("leader"), QStringLiteral("head")}},
        {QStringLiteral("budget"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token.toStdString());
        EXPECT_EQ(asSet(synonymsOf(c.token)), asSet(c.expected));
    }

    // With no tokens the query text still comes back unchanged, beside an empty entry list.
    const auto none = expandQuery(QStringLiteral("a b"), {});
    EXPECT_EQ(none.query, QStringLiteral("a b"));
    EXPECT_TRUE(none.entries.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Locales, RetrievalQueryLocales, testing::ValuesIn(test::kPinnedLocales), test::pinnedLocaleName);

TEST(RetrievalQueryAnalysis, TermList)
{
    const auto expansion = expandQuery(QStringLiteral("vet dog budget"),
                                       {QStringLiteral("vet"), QStringLiteral("dog"), QStringLiteral("budget")});
    EXPECT_EQ(expansion.query, QStringLiteral("vet dog budget"));
    const QStringList terms = expandedTermList(expansion.entries);
    // Each token is followed directly by its synonyms: 1 + 2 for vet, 1 + 5 for dog and 1 for
    // budget make 10, which puts the tokens at 0, 3 and 9. A wrong size has to stop the test here,
    // before the fixed positions below are read.
    ASSERT_EQ(terms.size(), 10);
    EXPECT_EQ(terms[0], QStringLiteral("vet"));
    EXPECT_EQ(asSet(terms.mid(1, 2)), asSet({QStringLiteral("veterinarian"), QStringLiteral("veterinary")}));
    EXPECT_EQ(terms[3], QStringLiteral("dog"));
    EXPECT_EQ(asSet(terms.mid(4, 5)), asSet({QStringLiteral("dogs"), QStringLiteral("puppy"), QStringLiteral("puppies"),
                                             QStringLiteral("pup"), QStringLiteral("canine")}));
    EXPECT_EQ(terms[9], QStringLiteral("budget"));
    EXPECT_EQ(expandedTermList({{QStringLiteral("budget"), {}}}), QStringList{QStringLiteral("budget")});
}

} // namespace
} // namespace pellora
