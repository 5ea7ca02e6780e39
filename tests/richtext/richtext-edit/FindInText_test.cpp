/*
 * Checks text search from the match list to the status line: findMatches collects ranges up to a
 * limit, firstMatchFrom and steppedMatch choose an index into them, and findStatus turns that
 * index into words.
 */
#include "richtext/editing/FindInText.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Each range is two characters long; the callers list starts in ascending order.
FindMatches matchesAt(std::initializer_list<qsizetype> starts)
{
    FindMatches matches;
    for (const qsizetype start : starts)
        matches.ranges.push_back(TextRange{start, 2});
    return matches;
}

TEST(FindInText, FindsEveryMatchAndSaysWhenThereAreMore)
{
    // Case and accents are ignored, and offsets count the line break at 13, so the last match
    // starts at 14.
    const FindMatches some = findMatches(QStringLiteral(u"Caf\u00E9 and cafe\nCAFE"), QStringLiteral("cafe"));
    EXPECT_EQ(some.ranges, (std::vector<TextRange>{{0, 4}, {9, 4}, {14, 4}}));
    EXPECT_FALSE(some.capped);

    const FindMatches many = findMatches(QString(FindMatches::limit + 5, QLatin1Char('a')), QStringLiteral("a"));
    EXPECT_EQ(many.ranges.size(), FindMatches::limit);
    EXPECT_TRUE(many.capped);
    // The index counts from zero, so 2 reads as "3 of", and the plus comes from capped.
    EXPECT_EQ(findStatus(QStringLiteral("a"), many, 2), QStringLiteral("3 of 1000+"));

    // Filling the limit exactly must not count as capped; only a further match does.
    const FindMatches exactly = findMatches(QString(FindMatches::limit, QLatin1Char('a')), QStringLiteral("a"));
    EXPECT_FALSE(exactly.capped);
}

TEST(FindInText, TheFirstMatchIsTheOneAtOrAfterTheCaretAndSteppingWraps)
{
    const FindMatches matches = matchesAt({4, 10, 20});
    struct Case {
        qsizetype caret;
        std::size_t first;
    };
    // Caret 5 lies inside the match at 4 but past its start, so index 1 is chosen; 21 is past
    // every start and wraps to 0.
    for (const Case& c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{20, 2}, Case{21, 0}})
        EXPECT_EQ(firstMatchFrom(matches, c.caret), c.first) << c.caret;
    EXPECT_EQ(firstMatchFrom(FindMatches{}, 0), std::nullopt);

    EXPECT_EQ(steppedMatch(matches, 2, true), 0u);
    EXPECT_EQ(steppedMatch(matches, 0, false), 2u);
    EXPECT_EQ(steppedMatch(matches, 1, true), 2u);
    // With no current match, stepping backwards begins at the last one.
    EXPECT_EQ(steppedMatch(matches, std::nullopt, false), 2u);
    EXPECT_EQ(steppedMatch(FindMatches{}, 0, true), std::nullopt);
}

TEST(FindInText, StatusSaysWhereTheBarStands)
{
    EXPECT_EQ(findStatus(QString(), FindMatches{}, std::nullopt), QString());
    EXPECT_EQ(findStatus(QStringLiteral("zz"), FindMatches{}, std::nullopt), QStringLiteral("Not found"));
    EXPECT_EQ(findStatus(QStringLiteral("ab"), matchesAt({1, 5, 9}), 1), QStringLiteral("2 of 3"));
}

} // namespace
} // namespace pellora
