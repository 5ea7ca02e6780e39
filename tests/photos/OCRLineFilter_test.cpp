/*
 * Pins down which recognised lines count as text and which are dropped as screen furniture. One
 * helper puts a line through the shipped word list and the shipped patterns together, and a table
 * of lines with their expected verdicts runs through it row by row. Two tests stand apart from the
 * table: one looks at the shipped lists themselves, the other hands the filter patterns of its
 * own.
 */
#include "photos/OCRLineFilter.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

bool keeps(const QString& line)
{
    return isUsefulOCRLine(line, ocrUIWords(), ocrNoisePatterns());
}

TEST(OCRLineFilterTest, TheListsHoldTheirEntriesInOrder)
{
    EXPECT_EQ(ocrUIWords().size(), 29);
    EXPECT_EQ(ocrUIWords().front(), QStringLiteral("PRINT"));
    EXPECT_EQ(ocrUIWords().back(), QStringLiteral("LEAVE A REVIEW"));
    // Has to stop the test on a wrong size, because the indexes 0 and 6 below would read past the
    // end of a shorter list.
    ASSERT_EQ(ocrNoisePatterns().size(), 7u);
    EXPECT_EQ(ocrNoisePatterns()[0].label, QStringLiteral("time"));
    EXPECT_EQ(ocrNoisePatterns()[6].label, QStringLiteral("symbols only"));
    // The filter passes over an expression that doesn't compile without a word, so a typo in a
    // shipped pattern would otherwise show only as junk lines getting through.
    for (const auto& pattern : ocrNoisePatterns())
        EXPECT_TRUE(IcuRegex(pattern.expression).isValid()) << pattern.label.toStdString();
}

struct LineCase {
    const char* line;
    bool kept;
};

class OCRLineFilterTable : public testing::TestWithParam<LineCase> { };

TEST_P(OCRLineFilterTable, KeepsTextAndDropsScreenFurniture)
{
    const QString line = QString::fromUtf8(GetParam().line);
    EXPECT_EQ(keeps(line), GetParam().kept) << GetParam().line;
}

// Near pairs mark where a rule ends: "42" is dropped but "123" stays, "+ Follow" is dropped but
// "+Follow" stays, and a time alone goes while the same time before a word is kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, OCRLineFilterTable,
    testing::Values(
        // Button captions, in any case, alone or after "+ ".
        LineCase { "Sign in", false }, LineCase { "sign in", false }, LineCase { "+ Follow", false },
        LineCase { "  JUMP TO RECIPE\t", false }, LineCase { "Sign in now", true }, LineCase { "+Follow", true },
        // Clock, badge counts, battery.
        LineCase { "9:41", false }, LineCase { "12:05 PM", false }, LineCase { "7:30am", false },
        LineCase { "87%", false }, LineCase { "3", false }, LineCase { "42", false }, LineCase { "123", true },
        LineCase { "2024", true }, LineCase { "100%", false }, LineCase { "12:05 PM meeting", true },
        // Lone letters and fragments.
        LineCase { "A", false }, LineCase { "M", false }, LineCase { "X", false }, LineCase { "O", false },
        LineCase { "LY", false }, LineCase { "a", true }, LineCase { "Ok", true }, LineCase { "MY", true },
        // Short lines with a symbol.
        LineCase { "ok!", false }, LineCase { "Hi.", false }, LineCase { "...", false }, LineCase { "→", false },
        LineCase { "•", false }, LineCase { "Hi there!", true }, LineCase { "€5", false }, LineCase { "Ⅻ", true },
        // Bare web addresses.
        LineCase { "example.com", false }, LineCase { "https://www.example.org/recipes/soup", false },
        LineCase { "news.bbc.co.uk", false }, LineCase { "tool.io/x", false }, LineCase { "example.de", true },
        LineCase { "See example.com for details", true },
        // Blank lines pass: the caller limits them.
        LineCase { "", true }, LineCase { "   ", true }));

TEST(OCRLineFilterTest, APatternThatDoesNotCompileIsSkipped)
{
    // The broken pattern comes first, so the second check also proves that the patterns after it
    // still run. With no caption words given, only the patterns can drop a line.
    const std::vector<OCRNoisePattern> patterns { { QStringLiteral("(unclosed"), QStringLiteral("broken") },
                                                  { QStringLiteral("^drop me$"), QStringLiteral("test") } };
    EXPECT_TRUE(isUsefulOCRLine(QStringLiteral("(unclosed"), {}, patterns));
    EXPECT_FALSE(isUsefulOCRLine(QStringLiteral("drop me"), {}, patterns));
}

} // namespace
} // namespace pellora
