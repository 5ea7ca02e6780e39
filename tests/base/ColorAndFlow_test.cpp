/*
 * Runs tables of colour strings and colour pairs through Color, then lays out items with
 * FlowArrangement and compares positions and total size exactly. Most layout checks go through
 * arrangeWidths, which supplies fixed item sizes; the last one passes its own measuring callback
 * to see which widths are offered.
 */
#include "base/Color.h"
#include "base/FlowArrangement.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(Color, FromHexReadsSixOrEightDigitsAndDropsTheLeadingByte)
{
    // Length decides whether there is a result, bad digits do not: after trimming and dropping the
    // #, six or eight characters must remain. Reading stops at the first bad digit, so 12345g
    // gives 0x012345.
    const struct {
        std::optional<QString> hex;
        std::optional<QColor> expected;
    } cases[] = {
        {QString("#fef08a"), QColor(254, 240, 138)},
        {QString("  #FEF08A \n"), QColor(254, 240, 138)},
        {QString("fef"), std::nullopt},
        {QString("#fef08a1"), std::nullopt},
        {QString("80ff0000"), QColor(255, 0, 0)},
        {QString("zzzzzz"), QColor(0, 0, 0)},
        {QString("12345g"), QColor(0x01, 0x23, 0x45)},
        {QString("0x1234"), QColor(0x00, 0x12, 0x34)},
        {QString(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QColor> color = Color::fromHex(c.hex);
        // Stops the test on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.hex.value_or("(none)").toStdString();
        if (color) {
            // QColor::rgb() reports full opacity whatever the alpha is, so alpha needs its own
            // check.
            EXPECT_EQ(color->rgb(), c.expected->rgb()) << c.hex->toStdString();
            EXPECT_EQ(color->alpha(), 255);
        }
    }
}

TEST(Color, ContrastRatioCountsAsTheGuidelinesDo)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // white and black, 1 for equal colours.
    const struct {
        QColor one;
        QColor other;
        double expected;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0}, // either order
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x8e, 0x8e, 0x93), QColor(0x1e, 0x1e, 0x20), 5.10},
        {QColor(0x2b, 0x2b, 0x2d), QColor(0x2b, 0x2b, 0x2d), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Color::contrastRatio(c.one, c.other), c.expected, 0.01) << c.one.name().toStdString() << " on "
                                                                              << c.other.name().toStdString();
}

FlowArrangement arrangeWidths(const std::vector<QSizeF>& sizes, double maxRowWidth, double spacing = 8)
{
    return FlowArrangement::arrange(
        sizes.size(), [&](std::size_t i, std::optional<double>) { return sizes[i]; }, maxRowWidth, spacing);
}

TEST(FlowArrangement, WrapsItemsThatPassTheRowWidth)
{
    // The second item ends at 58 + 60 = 118 and the next would start at 126; 126 + 70 passes 150,
    // so it wraps. The new row starts at 30 + 8 = 38, below the taller item.
    const FlowArrangement flow = arrangeWidths({{50, 20}, {60, 30}, {70, 10}}, 150);
    EXPECT_EQ(flow.positions, (std::vector<QPointF>{{0, 0}, {58, 0}, {0, 38}}));
    EXPECT_EQ(flow.size, QSizeF(126, 48));
}

TEST(FlowArrangement, EdgeCases)
{
    EXPECT_EQ(arrangeWidths({}, 100).size, QSizeF(0, 0));
    // One item reports its trailing spacing in the width, never below it.
    EXPECT_EQ(arrangeWidths({{50, 10}}, 100).size, QSizeF(58, 10));
    // An item that fits exactly stays in its row.
    EXPECT_EQ(arrangeWidths({{40, 10}, {52, 10}}, 100).positions[1], QPointF(48, 0));
    // Too wide for any row: it starts its own at 0 and the next item wraps below it.
    const FlowArrangement wide = arrangeWidths({{300, 10}, {20, 10}}, 100);
    EXPECT_EQ(wide.positions, (std::vector<QPointF>{{0, 0}, {0, 18}}));
    // No width to offer: every item after the first starts a row, measured with no width.
    std::vector<std::optional<double>> offered;
    const FlowArrangement column = FlowArrangement::arrange(
        2, [&](std::size_t, std::optional<double> width) { offered.push_back(width); return QSizeF(10, 10); }, 0, 8);
    EXPECT_EQ(column.positions, (std::vector<QPointF>{{0, 0}, {0, 18}}));
    EXPECT_EQ(offered, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
}

} // namespace
} // namespace pellora
