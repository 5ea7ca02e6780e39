/*
 * Checks what the Return key does in a body, for each kind of line and caret position.
 * decideReturn only describes the change, as a kind, an insertion, the range it replaces and the
 * new caret, so the tests compare plain values and need no editor. A table of lines covers the
 * list rules; two further tests look at the attributes of the inserted text and at when typing
 * goes back to body style. Positions count from the start of the whole body, not of the line.
 */
#include "EditTestSupport.h"

#include "richtext/editing/ReturnKeyRule.h"

#include <gtest/gtest.h>

using namespace pellora;
using Kind = ReturnKeyDecision::Kind;

namespace {

// For a plain new line only the kind is compared, so those cases leave the remaining fields empty
// or zero. The name becomes part of the test's name and so may hold only letters and digits, and
// no two may be equal.
struct ReturnCase {
    const char* name;
    QString text;
    int caret;
    int selection;
    Kind kind;
    QString insertion; // continueList
    int start;         // where the change begins
    int length;        // what it replaces
    int caret_after;
};

class ReturnOnLine : public testing::TestWithParam<ReturnCase> {};

} // namespace

TEST_P(ReturnOnLine, FollowsTheListRules)
{
    const ReturnCase& c = GetParam();
    // 15 is the body's point size, the same one the attribute tests below build their text with.
    const ReturnKeyDecision decision = decideReturn(test::bodyOf(c.text), c.caret, c.selection, 15);
    // Stops here on a wrong kind, as the other fields would then only add noise.
    ASSERT_EQ(decision.kind, c.kind);
    if (c.kind == Kind::newLine)
        return;
    EXPECT_EQ(decision.insertion.string(), c.insertion);
    EXPECT_EQ(decision.start, c.start);
    EXPECT_EQ(decision.length, c.length);
    EXPECT_EQ(decision.caret, c.caret_after);
}

// When a list goes on, the caret lands at the start plus the length of the insertion: "9. x" at 4
// gains the five characters of "\n10. " and ends at 9. A selection is replaced first, so two
// selected characters change the length but not the caret. When a list ends, the marker and one
// space are removed and the caret goes to the line's start, even if more spaces follow. The
// largest signed 64-bit number has no successor, so counting starts again at 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReturnOnLine,
    testing::Values(
        ReturnCase{"BulletAtEnd", QStringLiteral("• a"), 3, 0, Kind::continueList, QStringLiteral("\n• "), 3, 0, 6},
        ReturnCase{"BulletInMiddleMovesTheRest", QStringLiteral("• abc"), 3, 0, Kind::continueList,
                   QStringLiteral("\n• "), 3, 0, 6},
        ReturnCase{"SelectionIsReplaced", QStringLiteral("• abcd"), 3, 2, Kind::continueList, QStringLiteral("\n• "),
                   3, 2, 6},
        ReturnCase{"NumberNine", QStringLiteral("9. x"), 4, 0, Kind::continueList, QStringLiteral("\n10. "), 4, 0, 9},
        ReturnCase{"SecondLine", QStringLiteral("intro\n2. b"), 10, 0, Kind::continueList, QStringLiteral("\n3. "), 10,
                   0, 14},
        ReturnCase{"LargestNumberStartsAgain", QStringLiteral("9223372036854775807. x"), 22, 0, Kind::continueList,
                   QStringLiteral("\n1. "), 22, 0, 26},
        ReturnCase{"DoneBoxContinuesOpen", QStringLiteral("☑ done"), 6, 0, Kind::continueList, QStringLiteral("\n☐ "),
                   6, 0, 9},
        ReturnCase{"EmptyBulletEndsTheList", QStringLiteral("• a\n• "), 6, 0, Kind::endList, QString(), 4, 2, 4},
        ReturnCase{"MarkerAndSpacesEndTheList", QStringLiteral("•    "), 5, 0, Kind::endList, QString(), 0, 2, 0},
        ReturnCase{"EmptyNumberEndsTheList", QStringLiteral("12. "), 4, 0, Kind::endList, QString(), 0, 4, 0},
        ReturnCase{"EmptyBoxEndsTheList", QStringLiteral("☐ \nnext"), 2, 0, Kind::endList, QString(), 0, 2, 0},
        ReturnCase{"PlainLine", QStringLiteral("hello"), 5, 0, Kind::newLine, QString(), 0, 0, 0},
        ReturnCase{"BulletWithoutSpaceIsNoList", QStringLiteral("•a"), 2, 0, Kind::newLine, QString(), 0, 0, 0},
        ReturnCase{"DecimalIsNoList", QStringLiteral("3.5 kg"), 6, 0, Kind::newLine, QString(), 0, 0, 0}),
    [](const testing::TestParamInfo<ReturnCase>& param) { return std::string(param.param.name); });

TEST(ReturnKeyRule, ContinuationIsBodyTextThatKeepsTheIndentAndANewBox)
{
    TextAttributes indented = bodyAttributes(15);
    indented.paragraph.headIndent = 48;
    indented.paragraph.firstLineHeadIndent = 48;
    // The old box is 22 points, has an id and is ticked. None of that may pass to the new line;
    // only the indent of 48 may.
    TextAttributes box = test::withFont(indented, 22, true);
    box.checkboxID = QStringLiteral("OLD");
    box.checkboxState = true;
    const AttributedText text = test::runsOf({{QStringLiteral("☑"), box}, {QStringLiteral(" done"), indented}});

    const ReturnKeyDecision decision = decideReturn(text, 6, 0, 15);
    ASSERT_EQ(decision.kind, Kind::continueList);
    // The insertion is "\n☐ ", so index 1 is the box, with the line break before it and the space
    // after.
    const TextAttributes& newBox = decision.insertion.attributesAt(1);
    EXPECT_FALSE(newBox.checkboxID.isEmpty());
    // A copied id would leave two boxes under one identity.
    EXPECT_NE(newBox.checkboxID, QStringLiteral("OLD"));
    // Compared with an optional holding false, so a state that was never set fails too.
    EXPECT_EQ(newBox.checkboxState, std::optional<bool>(false));
    EXPECT_EQ(newBox.font, TextFont::system(15));
    EXPECT_EQ(newBox.colorRole, ColorRole::label);
    EXPECT_EQ(newBox.paragraph.headIndent, 48);
    EXPECT_TRUE(decision.insertion.attributesAt(2).checkboxID.isEmpty()); // the space carries no box
    EXPECT_TRUE(decision.insertion.attributesAt(0).checkboxID.isEmpty());
}

TEST(ReturnKeyRule, OnlyTheEndOfAHeadingLineSwitchesTypingToBody)
{
    const AttributedText text = test::runsOf({{QStringLiteral("Title"), test::withFont(bodyAttributes(15), 22, true)},
                                              {QStringLiteral("\nbody"), bodyAttributes(15)}});
    // "Title" ends at 5, which is also where its line ends, and "\nbody" ends at 10. The selection
    // from 3 to 5 reaches the heading's end and still doesn't switch.
    EXPECT_TRUE(decideReturn(text, 5, 0, 15).resetTypingToBody);
    EXPECT_FALSE(decideReturn(text, 3, 0, 15).resetTypingToBody);   // middle of the heading
    EXPECT_FALSE(decideReturn(text, 10, 0, 15).resetTypingToBody);  // end of a body line
    EXPECT_FALSE(decideReturn(text, 3, 2, 15).resetTypingToBody);   // a selection
    // A smaller heading of 18 points counts as well, and so does one with no line after it.
    const AttributedText subheading(QStringLiteral("Part"), test::withFont(bodyAttributes(15), 18, true));
    EXPECT_TRUE(decideReturn(subheading, 4, 0, 15).resetTypingToBody);
}
