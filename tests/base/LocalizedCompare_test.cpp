/*
 * Checks the order that text::localizedCaseInsensitiveCompare and localizedCaseInsensitiveLess
 * give to strings, by sign, through sorting and under a changed locale. The first leaves case
 * variants equal, while the second also decides between them.
 */
#include "base/LocalizedCompare.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace text = pellora::text;

namespace {

TEST(LocalizedCompare, IgnoresCaseButNotAccents)
{
    EXPECT_EQ(text::localizedCaseInsensitiveCompare(QStringLiteral("apple"), QStringLiteral("Apple")), 0);
    EXPECT_LT(text::localizedCaseInsensitiveCompare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_GT(text::localizedCaseInsensitiveCompare(QStringLiteral("Zebra"), QStringLiteral("apple")), 0);
    EXPECT_NE(text::localizedCaseInsensitiveCompare(QStringLiteral(u"r\u00E9sum\u00E9"), QStringLiteral("resume")), 0);
    // One side has the accented letter as a single character, the other as "e" plus a combining
    // accent; both spellings must compare equal, whatever their case.
    EXPECT_EQ(text::localizedCaseInsensitiveCompare(QStringLiteral(u"R\u00C9SUM\u00C9"),
                                                    QStringLiteral(u"re\u0301sume\u0301")),
              0);
}

TEST(LocalizedCompare, StableSortKeepsCaseVariantsInGivenOrderWhileLessIsTotal)
{
    const QStringList given = {"banana", "apple", "Cherry", "Apple"};

    QStringList stable = given;
    // "apple" and "Apple" tie here, so the stable sort leaves them in the given order.
    std::stable_sort(stable.begin(), stable.end(), [](const QString& a, const QString& b) {
        return text::localizedCaseInsensitiveCompare(a, b) < 0;
    });
    EXPECT_EQ(stable, (QStringList{"apple", "Apple", "banana", "Cherry"}));

    QStringList total = given;
    // std::sort may swap ties, so this result is fixed only because the order has none: "Apple"
    // goes before "apple".
    std::sort(total.begin(), total.end(),
              [](const QString& a, const QString& b) { return text::localizedCaseInsensitiveLess(a, b); });
    EXPECT_EQ(total, (QStringList{"Apple", "apple", "banana", "Cherry"}));
}

TEST(LocalizedCompare, FollowsTheCurrentLocale)
{
    const QString aUmlaut = QStringLiteral(u"\u00E4pple");
    const QString zebra = QStringLiteral("zebra");
    EXPECT_LT(text::localizedCaseInsensitiveCompare(aUmlaut, zebra), 0);
    {
        // Swedish sorts "ä" after "z".
        const pellora::test::ScopedLocaleAndZone swedish(QStringLiteral("sv_SE"), "UTC");
        EXPECT_GT(text::localizedCaseInsensitiveCompare(aUmlaut, zebra), 0);
    }
    // The same comparison as before the block, showing that the order goes back once the scoped
    // locale ends.
    EXPECT_LT(text::localizedCaseInsensitiveCompare(aUmlaut, zebra), 0);
}

} // namespace
