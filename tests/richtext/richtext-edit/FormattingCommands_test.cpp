/*
 * Checks how formatting commands change a body and where they leave the caret. The table-driven
 * test applies one action per case to a uniform body at size 15 and compares the resulting text
 * and selection. The other tests cover actions that must be refused without touching the body, and
 * the lines on which a text style takes effect.
 */
#include "EditTestSupport.h"

#include "richtext/editing/FormattingCommands.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

struct CommandCase {
    // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
    // ASCII letters, digits or underscores.
    const char* name;
    QString text;
    FormattingAction action;
    TextRange selection;
    QString result;
    // Empty when the edit succeeds but asks for no new selection, as with bold and indent.
    std::optional<TextRange> caret;
};

class FormattingCommand : public testing::TestWithParam<CommandCase> {};

} // namespace

TEST_P(FormattingCommand, ChangesTheBodyAndPlacesTheCaret)
{
    const CommandCase& c = GetParam();
    AttributedText text = test::bodyOf(c.text);
    // The date and locale are fixed so that the inserted date reads 12/24/26 on any machine.
    const std::optional<FormattingEdit> edit = applyFormattingAction(
        text, c.action, c.selection, QDate(2026, 12, 24), QLocale(QLocale::English, QLocale::UnitedStates), 15);
    // Has to abort on an empty result, because the edit is dereferenced below.
    ASSERT_TRUE(edit);
    EXPECT_EQ(text.string(), c.result);
    EXPECT_EQ(edit->selection, c.caret);
}

// The expected carets move by the length of the inserted text. In "7. eggs\nmilk" the second line
// starts at 8, so caret 10 becomes 13 after the three characters of "8. ". The checkbox case
// starts with two characters selected at 3 and ends as a bare caret at 5, past the two-character
// marker. The bold and indent cases expect unchanged text, as they don't insert characters.
INSTANTIATE_TEST_SUITE_P(
    Actions, FormattingCommand,
    testing::Values(
        CommandCase{"BulletAtTheParagraphStart", QStringLiteral("a\nmilk"), FormattingAction::bulletList, TextRange{4, 0},
                    QStringLiteral("a\n• milk"), TextRange{6, 0}},
        CommandCase{"NumberFollowsThePreviousItem", QStringLiteral("7. eggs\nmilk"), FormattingAction::numberedList,
                    TextRange{10, 0}, QStringLiteral("7. eggs\n8. milk"), TextRange{13, 0}},
        CommandCase{"NumberAfterPlainTextIsOne", QStringLiteral("x\nmilk"), FormattingAction::numberedList,
                    TextRange{3, 0}, QStringLiteral("x\n1. milk"), TextRange{6, 0}},
        CommandCase{"BoxWhateverTheLineHolds", QStringLiteral("• milk"), FormattingAction::checkboxList,
                    TextRange{3, 2}, QStringLiteral("☐ • milk"), TextRange{5, 0}},
        CommandCase{"DateAtTheCaret", QStringLiteral("due "), FormattingAction::insertDate, TextRange{4, 0},
                    QStringLiteral("due 12/24/26"), TextRange{12, 0}},
        CommandCase{"BoldOverTheSelection", QStringLiteral("abc"), FormattingAction::bold, TextRange{0, 2},
                    QStringLiteral("abc"), std::nullopt},
        CommandCase{"IndentLeavesTheSelection", QStringLiteral("abc"), FormattingAction::indent, TextRange{1, 0},
                    QStringLiteral("abc"), std::nullopt}),
    [](const testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

TEST(FormattingCommand, TheEditorsOwnActionsChangeNothing)
{
    // Bold and strikethrough are in this list because the selection is empty, leaving no
    // characters to format; the other three are refused as actions.
    for (const FormattingAction action : {FormattingAction::undo, FormattingAction::redo, FormattingAction::insertPhoto,
                                          FormattingAction::bold, FormattingAction::strikethrough}) {
        AttributedText text = test::bodyOf(QStringLiteral("abc"));
        EXPECT_FALSE(applyFormattingAction(text, action, TextRange{1, 0}, QDate(2026, 1, 1), QLocale::c(), 15))
            << title(action).toStdString();
        // Compares attributes as well as characters, so a stray formatting change would also fail.
        EXPECT_EQ(text, test::bodyOf(QStringLiteral("abc")));
    }
}

TEST(FormattingCommand, TextStylesSkipOnlyLinesWithoutAnythingButLineBreaks)
{
    struct Case {
        QString body;
        // Picks the line to style and is also the position whose font is checked, so it must be a
        // valid character index.
        int caret;
        bool styled;
    };
    const Case cases[] = {
        {QStringLiteral("Title\n\nbody"), 6, false},        // an empty line
        {QStringLiteral("Title\n\u2029body"), 6, false},    // an empty line ended by another break
        {QStringLiteral("Title\n   \nbody"), 7, true},     // a line of spaces
        {QStringLiteral("\t\nbody"), 0, true},             // a line holding a tab
        {QStringLiteral("Title\n\nbody"), 2, true},
    };
    for (const Case& c : cases) {
        AttributedText text = test::bodyOf(c.body);
        EXPECT_EQ(applyTextStyle(text, NoteTextStyle::heading, TextRange{c.caret, 0}, 15), c.styled) << c.body.toStdString();
        // Heading at base size 15 is the bold system font at 22. On an empty line the caret's
        // character is the break itself, which must keep the body font.
        EXPECT_EQ(text.attributesAt(c.caret).font, c.styled ? TextFont::system(22, true) : TextFont::system(15))
            << c.body.toStdString();
        // The last character lies outside the caret's line in every case, so this shows that the
        // style doesn't spread to later lines.
        EXPECT_EQ(text.attributesAt(c.body.size() - 1).font, TextFont::system(15)) << c.body.toStdString();
    }
}
