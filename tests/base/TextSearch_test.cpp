#include "base/TextSearch.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

using pellora::TextRange;
namespace text = pellora::text;

namespace {

struct SearchCase {
    const char* name;
    QString text;
    QString needle;
    qsizetype from;
    std::optional<TextRange> range;
};

TEST(TextSearch, IgnoresCaseAndDiacriticsAndReportsOriginalRanges)
{
    const std::vector<SearchCase> cases = {
        {"accent in the text", QStringLiteral(u"Caf\u00E9 au lait"), QStringLiteral("cafe"), 0, TextRange{0, 4}},
        {"decomposed text, composed needle", QStringLiteral(u"Cafe\u0301 au lait"), QStringLiteral(u"caf\u00E9"), 0,
         TextRange{0, 5}},
        {"match takes in the trailing combining mark", QStringLiteral(u"a CAFE\u0301!"), QStringLiteral("cafe"), 0,
         TextRange{2, 5}},
        {"composed text, decomposed needle", QStringLiteral(u"na\u00EFve"), QStringLiteral(u"nai\u0308ve"), 0,
         TextRange{0, 5}},
        {"upper-case needle", QStringLiteral(u"Il \u00E9tait une fois"), QStringLiteral("ETAIT"), 0,
         TextRange{3, 5}},
        {"astral characters before the match", QStringLiteral(u"\U0001F600\U0001F600 na\u00EFve"),
         QStringLiteral("NAIVE"), 0, TextRange{5, 5}},
        {"sharp s against ss", QStringLiteral(u"Stra\u00DFe"), QStringLiteral("STRASSE"), 0, TextRange{0, 6}},
        {"search from an offset", QStringLiteral(u"cafe caf\u00E9"), QStringLiteral("CAFE"), 1, TextRange{5, 4}},
        {"base letter finds the whole accented character", QStringLiteral(u"e\u0301"), QStringLiteral("e"), 0,
         TextRange{0, 2}},
        {"spans a line break", QStringLiteral("one\nTwo"), QStringLiteral("e\nt"), 0, TextRange{2, 3}},
        {"no occurrence", QStringLiteral("budget"), QStringLiteral("xyz"), 0, std::nullopt},
        {"punctuation still counts", QStringLiteral("re-use"), QStringLiteral("reuse"), 0, std::nullopt},
        {"empty needle", QStringLiteral("abc"), QString(), 0, std::nullopt},
        {"empty text", QString(), QStringLiteral("a"), 0, std::nullopt},
        {"offset past the end", QStringLiteral("abc"), QStringLiteral("a"), 5, std::nullopt},
    };
    for (const SearchCase& c : cases) {
        EXPECT_EQ(text::rangeOfIgnoringCaseAndDiacritics(c.text, c.needle, c.from), c.range) << c.name;
        if (c.from == 0) {
            EXPECT_EQ(text::containsIgnoringCaseAndDiacritics(c.text, c.needle), c.range.has_value()) << c.name;
        }
    }
}

} // namespace

TEST(TextSearch, FindsEveryOccurrenceUpToTheLimit)
{
    struct Case {
        const char* name;
        QString text;
        QString needle;
        std::size_t limit;
        std::vector<TextRange> ranges;
    };
    const std::vector<Case> cases = {
        {"each accented and plain form", QStringLiteral(u"Cafe caf\u00E9 CAFE\u0301"), QStringLiteral("cafe"), 10,
         {TextRange{0, 4}, TextRange{5, 4}, TextRange{10, 5}}},
        {"occurrences do not overlap", QStringLiteral("aaaa"), QStringLiteral("aa"), 10, {TextRange{0, 2}, TextRange{2, 2}}},
        {"cut at the limit", QStringLiteral("x x x x"), QStringLiteral("x"), 2, {TextRange{0, 1}, TextRange{2, 1}}},
        {"none", QStringLiteral("budget"), QStringLiteral("xyz"), 10, {}},
        {"empty needle", QStringLiteral("abc"), QString(), 10, {}},
        {"no limit, no search", QStringLiteral("abc"), QStringLiteral("a"), 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::rangesOfIgnoringCaseAndDiacritics(c.text, c.needle, c.limit), c.ranges) << c.name;

    const std::atomic<bool> stopped{true};
    EXPECT_EQ(text::rangesOfIgnoringCaseAndDiacritics(QStringLiteral("x x x"), QStringLiteral("x"), 10, &stopped).size(), 1u);
}

// A long text is looked through in growing windows: a match is found wherever it lies, also one
// across a window's edge, and is the first one after the offset.
TEST(TextSearch, FindsTheFirstMatchAnywhereInALongText)
{
    const QString filler = QStringLiteral("lorem ipsum dolor sit amet ");
    auto longText = [&](qsizetype size, const std::vector<std::pair<qsizetype, QString>>& placed) {
        QString text;
        while (text.size() < size)
            text += filler;
        text.truncate(size);
        for (const auto& [at, word] : placed)
            text.replace(at, word.size(), word);
        return text;
    };
    const QString quartz = QStringLiteral(u"Qu\u00E1rtz");
    struct Case {
        const char* name;
        QString text;
        qsizetype from;
        std::optional<TextRange> range;
    };
    const std::vector<Case> cases = {
        {"near the start", longText(300'000, {{10, quartz}, {200'000, quartz}}), 0, TextRange {10, 6}},
        {"across the first window's edge", longText(300'000, {{16'381, quartz}}), 0, TextRange {16'381, 6}},
        {"just inside the first window", longText(300'000, {{16'384 - 200, quartz}}), 0, TextRange {16'184, 6}},
        {"far in", longText(3'000'000, {{2'500'000, quartz}}), 0, TextRange {2'500'000, 6}},
        {"after an offset past the first window", longText(300'000, {{10, quartz}, {150'000, quartz}}), 20'000,
         TextRange {150'000, 6}},
        {"at the very end", longText(300'000, {{300'000 - 6, quartz}}), 0, TextRange {299'994, 6}},
        {"none", longText(300'000, {}), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::rangeOfIgnoringCaseAndDiacritics(c.text, QStringLiteral("QUARTZ"), c.from), c.range) << c.name;
        EXPECT_EQ(text::rangesOfIgnoringCaseAndDiacritics(QStringView(c.text).mid(c.from), QStringLiteral("quartz"), 1).size(),
                  c.range ? 1u : 0u) << c.name;
    }
}
