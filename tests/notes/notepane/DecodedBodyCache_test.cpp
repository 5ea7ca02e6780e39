/*
 * Checks what the cache holds after keep() and what find() returns for the same stored bytes and
 * the same number the body's attributes were built with. One test sets a small bound and follows a
 * body that fits, one that doesn't and the first again; the other keeps a very large formatted
 * body under the default bound, which works only because runs share attribute records.
 */
#include "notes/DecodedBodyCache.h"

#include "richtext/editing/BodyEditing.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// `lines` lines of four runs each over four attribute sets, as a formatted note decodes: about
// 60 characters a line.
AttributedText formattedLines(int lines)
{
    // Each set becomes a SharedAttributes once, before the loop, so that all lines pass the same
    // four records. Building them inside the loop would defeat the memory check that relies on
    // sharing.
    const SharedAttributes plain = bodyAttributes(15);
    TextAttributes boldSet = bodyAttributes(15);
    boldSet.font->bold = true;
    const SharedAttributes bold = boldSet;
    TextAttributes italicSet = bodyAttributes(15);
    italicSet.font->italic = true;
    const SharedAttributes italic = italicSet;
    TextAttributes colouredSet = bodyAttributes(15);
    colouredSet.colorRole = ColorRole::custom;
    colouredSet.color = QColor(200, 40, 40);
    const SharedAttributes coloured = colouredSet;
    AttributedText text;
    for (int line = 0; line < lines; ++line) {
        // Six padded digits keep the lines equally long: 17 + 5 + 22 + 13 = 57 characters with the
        // line break.
        text.append(QStringLiteral("Line %1: the ").arg(line, 6, 10, QLatin1Char('0')), plain);
        text.append(QStringLiteral("quick"), bold);
        text.append(QStringLiteral(" brown fox jumps over "), italic);
        text.append(QStringLiteral("the lazy dog\n"), coloured);
    }
    return text;
}

} // namespace

TEST(DecodedBodyCache, ABodyPastTheBoundIsNotKeptAndDropsTheOneBefore)
{
    const QByteArray smallBytes("small stored bytes");
    const QByteArray largeBytes("large stored bytes");
    const AttributedText small(QStringLiteral("a short body"), bodyAttributes(15));
    const AttributedText large(QString(4000, u'x'), bodyAttributes(15));
    // The two sizes must lie on either side of the 4096 bound: 4000 UTF-16 characters alone take
    // 8000 bytes.
    ASSERT_LT(small.memoryBytes(), 2048u);
    ASSERT_GT(large.memoryBytes(), 8000u);
    DecodedBodyCache cache(4096);

    cache.keep(smallBytes, 15, small);
    const std::optional<AttributedText> kept = cache.find(smallBytes, 15);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, small);

    cache.keep(largeBytes, 15, large);
    EXPECT_FALSE(cache.find(largeBytes, 15).has_value()) << "past the bound: not kept";
    EXPECT_FALSE(cache.find(smallBytes, 15).has_value()) << "the body kept before is another note's: dropped";

    cache.keep(smallBytes, 15, small);
    EXPECT_TRUE(cache.find(smallBytes, 15).has_value()) << "a body within the bound is kept again";
}

TEST(DecodedBodyCache, ANoteOfFiveMegabytesInThreeHundredThousandRunsIsKept)
{
    // Runs share their attribute sets: the body counts a few records, not one per run.
    const AttributedText body = formattedLines(75'000);
    // 75,000 lines of four runs; neighbouring runs differ in attributes, also across line ends, so
    // none can merge.
    ASSERT_EQ(body.runs().size(), 300'000u);
    EXPECT_LT(body.memoryBytes(), body.runs().size() * sizeof(TextAttributes)) << "less than a record per run";

    DecodedBodyCache cache;
    const QByteArray stored("stored bytes standing in for the note's");
    cache.keep(stored, 15, body);
    const std::optional<AttributedText> kept = cache.find(stored, 15);
    ASSERT_TRUE(kept.has_value());
    // Addresses are compared, not contents, because a deep copy would be equal as well.
    EXPECT_EQ(&kept->runs(), &body.runs()) << "the body given out shares the runs kept";
}
