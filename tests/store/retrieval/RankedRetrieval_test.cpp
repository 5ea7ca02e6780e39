/*
 * Checks the scores, order and limits of ranked chunk search, with worked values for each part of
 * a score. Tests build notes with chunks, tags and keyword annotations in a memory store, then
 * search them either by scoring each chunk directly or through a RetrievalIndex. The same expected
 * numbers apply to both ways and under both pinned locales, so a change to one way of scoring must
 * be matched in the other. A last group calls the scoring functions one by one, without a search.
 */
#include "store/retrieval/RankedRetrieval.h"

#include "store/Chunk.h"
#include "store/ChunkAnnotation.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/retrieval/RetrievalIndex.h"
#include "store/notelist/PinnedLocales.h"
#include "store/notelist/TextPrinting.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace pellora {

// The test library finds this through the namespace of SearchResult, so it has to stand in pellora
// itself; inside the unnamed namespace below that lookup would pass it by.
void PrintTo(const SearchResult& r, std::ostream* os)
{
    *os << std::fixed << r.score << " \"" << r.text.toStdString() << "\" (" << r.noteTitle.value_or(QString()).toStdString()
        << ')';
}

namespace {

using Param = std::tuple<test::PinnedLocale, bool>;

std::string paramName(const testing::TestParamInfo<Param>& info)
{
    // Joined with underscores because test names take only letters, digits and underscores; the
    // second locale with the index gives "de_DE_far_zone_indexed".
    const auto& [pinned, indexed] = info.param;
    return std::string(pinned.locale) + (QByteArray(pinned.zone) == "UTC" ? "_utc" : "_far_zone")
           + (indexed ? "_indexed" : "_direct");
}

// Dividing the rounded whole number gives the same double as the literal in a case: 0.288571...
// becomes 2886 / 10000, which is 0.2886.
double rounded(double score) { return std::round(score * 10000) / 10000; }

// Scores are checked to four decimals, as results with both the direct scoring of every chunk
// and the precomputed index.
class RetrievalRanking : public testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        const test::PinnedLocale& pinned = std::get<0>(GetParam());
        m_pin = std::make_unique<test::ScopedLocaleAndZone>(QString::fromLatin1(pinned.locale), QByteArray(pinned.zone));
        container = test::makeMemoryContainer();
        ASSERT_TRUE(container);
        // The index works on the container's context, so it can only be built once the container
        // exists.
        index = std::make_unique<RetrievalIndex>(context());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the index goes before the context it was built
        // on, and the locale stays pinned until the store is gone.
        index.reset();
        container.reset();
        m_pin.reset();
    }

    ModelContext& context() { return container->mainContext(); }

    Note* note(const QString& title, const QStringList& chunkTexts, const QStringList& tags = {})
    {
        // Every body is the same word, so the cases differ only in title, chunks, tags and
        // keywords. Each chunk is numbered from 0 and spans its own whole text.
        Note* n = context().insert(std::make_unique<Note>(QStringLiteral("body"), title));
        n->setTags(tags);
        qint64 i = 0;
        for (const QString& text : chunkTexts)
            context().insert(std::make_unique<Chunk>(i++, text, 0, text.size(), n));
        return n;
    }

    void setKeywords(Note* n, int chunk, const QStringList& keywords)
    {
        // Keywords reach the scoring as a JSON array of strings in an annotation of the kind
        // "keywords", attached to the chunk at this position in the note.
        auto* annotation = context().insert(std::make_unique<ChunkAnnotation>());
        annotation->setKindRaw(QStringLiteral("keywords"));
        annotation->setJsonData(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keywords)).toJson()));
        ASSERT_TRUE(annotation->setChunk(n->chunks()[static_cast<size_t>(chunk)]));
    }

    QList<SearchResult> search(const QString& query, const std::vector<Note*>& notes, qsizetype limit = 5)
    {
        // The second parameter picks the overload: with the index, or scoring directly from the
        // notes.
        return std::get<1>(GetParam()) ? rankedRetrieval(query, notes, limit, *index)
                                       : rankedRetrieval(query, notes, limit);
    }

    // The score of the one hit for the query, rounded; -1 when nothing passes.
    double scoreOf(const QString& query, Note* n)
    {
        const auto hits = search(query, {n});
        // The notes passed here have a single chunk each, so more than one hit would mean a chunk
        // was returned twice.
        EXPECT_LE(hits.size(), 1);
        return hits.isEmpty() ? -1 : rounded(hits.first().score);
    }

    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<RetrievalIndex> index;

private:
    std::unique_ptr<test::ScopedLocaleAndZone> m_pin;
};

// The numbers add up from parts. Words give up to 0.55 and the query found whole in the text gives
// 0.15, so an exact word scores 0.70. A prefix counts 0.85, giving 0.55 * 0.85 + 0.15 = 0.6175,
// and a synonym 0.7, giving 0.385. With one of two tokens found the word part is 0.55 * 0.75 =
// 0.4125. A hit must score above 0.2 to be returned.
TEST_P(RetrievalRanking, WorkedScores)
{
    // A title that shares nothing with the queries, so that it adds nothing to the score.
    const QString untitled = QStringLiteral("Zzz");
    struct Case {
        const char* name;
        QString query;
        Note* note;
        double expected; // -1: dropped
    };
    // "calender" and "calendar" share 4 of 8 different trigrams, and a similarity of exactly 0.5
    // still counts: 0.55 * 0.6 * 0.5 = 0.165. That alone would be dropped; the keyword containing
    // the query adds 0.1 and lifts it to 0.265.
    Note* calendar = note(untitled, {QStringLiteral("calendar")});
    setKeywords(calendar, 0, {QStringLiteral("Calenders")});
    Note* meeting = note(untitled, {QStringLiteral("the meeting notes")});
    setKeywords(meeting, 0, {QStringLiteral("MEETTINGS")});
    // Three of the four keywords contain "budget" in some letter case, so the score is 3 * 0.1 =
    // 0.3 with no help from the chunk's text.
    Note* keywords = note(untitled, {QStringLiteral("nothing here")});
    setKeywords(keywords, 0, {QStringLiteral("Budget planning"), QStringLiteral("q3 budget"), QStringLiteral("other"),
                              QStringLiteral("BUDGETS")});
    // A tag equal to a token gives 0.25 and one merely containing it 0.2, which is not above the
    // limit. The title adds half its own score, if that is above 0.3. For "budget " the title lies
    // within the query, so 0.55 + 0.5 * 0.85 = 0.975; where the text also holds the trailing
    // space, the phrase would bring 1.125, and the sum is capped at 1. The line-break query has no
    // words, leaving phrase and tag: 0.15 + 0.25 = 0.40.
    const Case cases[] = {
        {"exact word and phrase", QStringLiteral("budget"), note(untitled, {QStringLiteral("the budget for q3")}), 0.70},
        {"prefix of a word, phrase inside it", QStringLiteral("meet"), note(untitled, {QStringLiteral("meeting at noon")}), 0.6175},
        {"one token of two", QStringLiteral("budget zebra"), note(untitled, {QStringLiteral("the budget for q3")}), 0.4125},
        {"synonym only", QStringLiteral("puppy"), note(untitled, {QStringLiteral("my dog is cute")}), 0.385},
        {"multi-word synonym in the text", QStringLiteral("boss"), note(untitled, {QStringLiteral("our chief executives said")}), 0.385},
        {"multi-word synonym split apart", QStringLiteral("boss"), note(untitled, {QStringLiteral("chief and executive")}), -1},
        {"near spelling at exactly 0.5, with a keyword", QStringLiteral("calender"), calendar, 0.265},
        {"near spelling 4/7, with a keyword", QStringLiteral("meetting"), meeting, 0.2886},
        {"keywords add 0.1 each", QStringLiteral("budget"), keywords, 0.3},
        {"stop words only: the words themselves", QStringLiteral("what is it"), note(untitled, {QStringLiteral("so what is it")}), 0.70},
        {"tag equal to a token, any case", QStringLiteral("budget"), note(untitled, {QStringLiteral("unrelated words")}, {QStringLiteral("BUDGET")}), 0.25},
        {"tag containing a token scores exactly 0.2", QStringLiteral("budget"), note(untitled, {QStringLiteral("unrelated words")}, {QStringLiteral("budgets")}), -1},
        {"title score of exactly 0.3 adds nothing", QStringLiteral("abcdey"), note(QStringLiteral("abcdex"), {QStringLiteral("unrelated")}, {QStringLiteral("abcdey")}), 0.25},
        {"title equal to the query", QStringLiteral("Abcdey"), note(QStringLiteral("abcdey"), {QStringLiteral("unrelated")}, {QStringLiteral("abcdey")}), 0.75},
        {"title equal to the query alone", QStringLiteral("weekly plan"), note(QStringLiteral("Weekly Plan"), {QStringLiteral("nothing")}), 0.5},
        {"trailing space: no phrase, title contained in query", QStringLiteral("budget "), note(QStringLiteral("Budget"), {QStringLiteral("the budget")}), 0.975},
        {"trailing space found in the text", QStringLiteral("budget "), note(QStringLiteral("Budget"), {QStringLiteral("budget for q3")}), 1.0},
        // The space and the variation selector are one character, a separator: the query is the
        // word "done" and a phrase found whole in the text.
        {"phrase ending in a separator with a mark", QStringLiteral("done \uFE0F"), note(untitled, {QStringLiteral("done \uFE0F")}), 0.70},
        {"canonically equivalent spellings", QStringLiteral("caf\u00E9"), note(untitled, {QStringLiteral("Cafe\u0301 menu")}), 0.70},
        {"a prefix ends inside a character", QStringLiteral("proj"), note(untitled, {QStringLiteral("proj\u0307ect")}), -1},
        {"a prefix on a character boundary", QStringLiteral("proj"), note(untitled, {QStringLiteral("project")}), 0.6175},
        {"line breaks are not blank", QStringLiteral("\n\n\n\n"), note(untitled, {QStringLiteral("a\n\n\n\nb")}, {QStringLiteral("\n\n\n\n")}), 0.40},
        {"spaces and tabs are blank", QStringLiteral(" \t "), note(QStringLiteral(" \t "), {QStringLiteral(" \t ")}, {QStringLiteral(" \t ")}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(scoreOf(c.query, c.note), c.expected);
    }
}

// The parts score on their own, without an index.
class RetrievalScoringParts : public RetrievalRanking {};

TEST_P(RetrievalScoringParts, DirectScoringParts)
{
    Note* n = note(QStringLiteral("Zzz"), {QStringLiteral("calendar"), QStringLiteral("the meeting")},
                   {QStringLiteral("budgets")});
    // Prepares a query as token entries with their synonyms, the form scoreChunk takes beside the
    // query text.
    const auto entries = [](const QString& q) { return expandQuery(q, tokenizeQuery(q)).entries; };
    const Chunk& calendar = *n->chunks()[0];
    const Chunk& meeting = *n->chunks()[1];
    // scoreChunk returns the plain sum with no lower limit, so 0.165 and 0.2 show up here although
    // a search would drop both.
    EXPECT_NEAR(scoreChunk(calendar, *n, QStringLiteral("calender"), entries(QStringLiteral("calender"))), 0.165, 1e-12);
    EXPECT_NEAR(scoreChunk(meeting, *n, QStringLiteral("meetting"), entries(QStringLiteral("meetting"))),
                0.55 * 0.6 * 4.0 / 7.0, 1e-12);
    EXPECT_NEAR(scoreChunk(calendar, *n, QStringLiteral("budget"), entries(QStringLiteral("budget"))), 0.2, 1e-12);

    // A whole word scores 1.0, and a prefix 0.85 in either direction: "meet" begins "meeting", and
    // "meeting" begins "meetings". Three letters are too few for a prefix, so "not" gets nothing
    // from "notes", nor "ab" from "a". A term with a space is not in the word set and is found in
    // the text instead.
    const QSet<QString> words = {QStringLiteral("meeting"), QStringLiteral("notes"), QStringLiteral("a")};
    EXPECT_EQ(termMatchScore(QStringLiteral("meeting"), words, QStringLiteral("meeting notes a")), 1.0);
    EXPECT_EQ(termMatchScore(QStringLiteral("meet"), words, QStringLiteral("meeting notes a")), 0.85);
    EXPECT_EQ(termMatchScore(QStringLiteral("meetings"), words, QStringLiteral("meeting notes a")), 0.85);
    EXPECT_EQ(termMatchScore(QStringLiteral("not"), words, QStringLiteral("meeting notes a")), 0.0); // too short
    EXPECT_EQ(termMatchScore(QStringLiteral("ab"), words, QStringLiteral("meeting notes a")), 0.0);
    EXPECT_EQ(termMatchScore(QStringLiteral("notes a"), words, QStringLiteral("meeting notes a")), 1.0);

    // Text shorter than three characters is returned whole, even when empty, and repeated trigrams
    // are kept. Characters are counted as the user sees them: the emoji with its skin tone is one,
    // so with "ab" it makes a single trigram.
    EXPECT_EQ(trigrams(QStringLiteral("abcd")), (QStringList{QStringLiteral("abc"), QStringLiteral("bcd")}));
    EXPECT_EQ(trigrams(QStringLiteral("ab")), QStringList{QStringLiteral("ab")});
    EXPECT_EQ(trigrams(QString()), QStringList{QString()});
    EXPECT_EQ(trigrams(QStringLiteral("aaaa")), (QStringList{QStringLiteral("aaa"), QStringLiteral("aaa")}));
    EXPECT_EQ(trigrams(QStringLiteral("\U0001F44D\U0001F3FDab")), QStringList{QStringLiteral("\U0001F44D\U0001F3FDab")});
    // Similarity is the shared trigrams over all different ones: 4 of 8 here, and 4 of 5 for
    // "budgets" and "budget".
    EXPECT_DOUBLE_EQ(trigramSimilarity(QStringLiteral("calender"), QStringLiteral("calendar")), 0.5);
    EXPECT_DOUBLE_EQ(trigramSimilarity(QStringLiteral("budgets"), QStringLiteral("budget")), 0.8);
    EXPECT_DOUBLE_EQ(trigramSimilarity(QStringLiteral("ab"), QStringLiteral("ab")), 1.0);

    // Chunks are left out because these checks use only the title and a query already in lower
    // case. Equal scores 1.0, a title containing the query 0.9, and a title contained in it 0.85.
    const auto titled = [&](const QString& title) { return note(title, {}); };
    EXPECT_EQ(titleScore(*titled(QStringLiteral("Budget")), QStringLiteral("budget")), 1.0);
    EXPECT_EQ(titleScore(*titled(QStringLiteral("Budget review")), QStringLiteral("budget")), 0.9);
    EXPECT_EQ(titleScore(*titled(QStringLiteral("Budget")), QStringLiteral("the budget")), 0.85);
    // Too short to count as contained, but its one word is among the query's.
    EXPECT_DOUBLE_EQ(titleScore(*titled(QStringLiteral("Q3")), QStringLiteral("q3 budget")), 0.7);
    // Two of the title's three words occur in the query, so the share is 2/3 of 0.7. The share is
    // of the title's words, not the query's, as "Q3" above gets the full 0.7 against a query of
    // two words.
    EXPECT_DOUBLE_EQ(titleScore(*titled(QStringLiteral("Team offsite plan")), QStringLiteral("plan the offsite")),
                     0.7 * 2.0 / 3.0);
    EXPECT_EQ(titleScore(*titled(QStringLiteral("Garden")), QStringLiteral("q3 budget")), 0.0);
    // With no word in common, the score falls back to half the trigram similarity: 3 shared of 5
    // gives 0.6, so 0.3.
    EXPECT_DOUBLE_EQ(titleScore(*titled(QStringLiteral("abcdex")), QStringLiteral("abcdey")), 0.5 * 0.6);
}

TEST_P(RetrievalRanking, OrderLimitAndNotesWithoutChunks)
{
    // The title equals the query, which is worth 0.5 to a chunk, but results are chunks, so a note
    // without any never appears.
    Note* empty = note(QStringLiteral("budget"), {});
    Note* first = note(QStringLiteral("Zzz"), {QStringLiteral("budget one"), QStringLiteral("budget two")});
    Note* second = note(QStringLiteral("Yyy"), {QStringLiteral("budget three"), QStringLiteral("the budget")});
    // A chunk that is exactly the query scores the same 0.70 as one that contains it, so it stays
    // last, in note order; the chunk "nothing" is dropped.
    Note* better = note(QStringLiteral("Xxx"), {QStringLiteral("budget"), QStringLiteral("nothing")});
    const std::vector<Note*> notes = {empty, first, second, better};

    const auto hits = search(QStringLiteral("budget"), notes, 10);
    QStringList texts;
    for (const auto& hit : hits)
        texts.append(hit.text);
    // Equal scores keep the notes' order, then the chunks' order.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("budget one"), QStringLiteral("budget two"), QStringLiteral("budget three"),
                                  QStringLiteral("the budget"), QStringLiteral("budget")}));
    ASSERT_FALSE(hits.isEmpty());
    const SearchResult& top = hits.first();
    const Chunk* chunk = first->chunks().front();
    // The score is copied from the hit itself, so this comparison settles the ids, title, text and
    // character range, not the score.
    EXPECT_EQ(top, (SearchResult{chunk->id(), chunk->id(), first->id(), QStringLiteral("Zzz"), QStringLiteral("budget one"),
                                 chunk->startChar(), chunk->endChar(), top.score, {}}));

    EXPECT_TRUE(search(QStringLiteral("budget"), notes, 0).isEmpty());
    // The limit cuts the list after ranking; five chunks pass, and two are returned.
    EXPECT_EQ(search(QStringLiteral("budget"), notes, 2).size(), 2);
    EXPECT_TRUE(search(QStringLiteral("budget"), {empty}, 5).isEmpty());
}

// Two locales times direct and indexed make four runs of each test.
INSTANTIATE_TEST_SUITE_P(Modes, RetrievalRanking, testing::Combine(testing::ValuesIn(test::kPinnedLocales), testing::Bool()),
                         paramName);
// A derived fixture is a suite of its own and needs its own parameters. The parts do not use the
// index, so the second value is fixed to false, leaving one run per locale.
INSTANTIATE_TEST_SUITE_P(Locales, RetrievalScoringParts,
                         testing::Combine(testing::ValuesIn(test::kPinnedLocales), testing::Values(false)), paramName);

} // namespace
} // namespace pellora
