/*
 * Pins the fixed texts of the formatting actions and the defaults of a new formatting state. One
 * table drives the checks of title, symbol and shortcut, and its rows are compared by position
 * with allFormattingActions, so a change in that list's order or length must be repeated here.
 */
#include "richtext/editing/FormattingAction.h"
#include "richtext/editing/FormattingState.h"

#include <gtest/gtest.h>

using namespace pellora;

TEST(FormattingAction, TitlesSymbolsAndShortcuts)
{
    struct Row {
        FormattingAction action;
        const char* title;
        const char* symbol;
        // The full shortcut with its modifiers; shortcutKey is expected to have a value exactly
        // when this holds at least one character.
        const char* sequence;
    };
    const Row rows[] = {
        {FormattingAction::bold, "Bold", "bold", "Ctrl+B"},
        {FormattingAction::italic, "Italic", "italic", "Ctrl+I"},
        {FormattingAction::underline, "Underline", "underline", "Ctrl+U"},
        {FormattingAction::strikethrough, "Strikethrough", "strikethrough", ""},
        {FormattingAction::bulletList, "Bullet List", "list.bullet", ""},
        {FormattingAction::numberedList, "Numbered List", "list.number", ""},
        {FormattingAction::checkboxList, "Checkbox List", "checklist", ""},
        {FormattingAction::indent, "Increase Indent", "increase.indent", "Ctrl+]"},
        {FormattingAction::outdent, "Decrease Indent", "decrease.indent", "Ctrl+["},
        {FormattingAction::insertDate, "Insert Date", "calendar.badge.plus", ""},
        {FormattingAction::insertPhoto, "Insert Photo", "photo.badge.plus", ""},
        {FormattingAction::undo, "Undo", "arrow.uturn.backward", "Ctrl+Z"},
        {FormattingAction::redo, "Redo", "arrow.uturn.forward", "Ctrl+Shift+Z"},
    };
    // Must stop the test on a mismatch, since the loop uses the same index for both lists and
    // could otherwise read past the end of allFormattingActions.
    ASSERT_EQ(std::size(rows), allFormattingActions.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(allFormattingActions[i], row.action);
        EXPECT_EQ(title(row.action), QString::fromUtf8(row.title));
        EXPECT_EQ(systemImage(row.action), QString::fromUtf8(row.symbol));
        EXPECT_EQ(shortcutSequence(row.action), QString::fromUtf8(row.sequence));
        EXPECT_EQ(shortcutKey(row.action).has_value(), row.sequence[0] != 0);
    }
    // Undo and redo share the key Z, so the key alone can't tell them apart; the Shift shows only
    // in the sequence.
    EXPECT_EQ(shortcutKey(FormattingAction::undo), std::optional<QString>(QStringLiteral("Z")));
    EXPECT_EQ(shortcutKey(FormattingAction::redo), std::optional<QString>(QStringLiteral("Z")));
}

TEST(FormattingState, ANewStateIsBodyWithNothingOn)
{
    const FormattingState state;
    EXPECT_FALSE(state.isBold || state.isItalic || state.isUnderlined || state.isStrikethrough);
    // No list is an absent value, whereas the text style is always set and starts as body.
    EXPECT_FALSE(state.listType.has_value());
    EXPECT_EQ(state.textStyle, NoteTextStyle::body);
    EXPECT_FALSE(state.canUndo || state.canRedo);
}
