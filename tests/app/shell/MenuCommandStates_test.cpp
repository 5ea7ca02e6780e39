/*
 * Tests three parts of the menu's logic as plain values, with no menu built: the states that
 * follow from the focused window's actions, the table of commands, and the steps of the note text
 * size. States and steps run through tables of independent cases, input beside expected output.
 * The command table is walked whole, and three shortcuts are pinned by value.
 */
#include "app/MenuCommand.h"
#include "app/MenuCommandStates.h"
#include "app/NoteTextSize.h"

#include <QSet>
#include <gtest/gtest.h>

namespace pellora {
namespace {

// Grouping and sort order return tag and title, unlike the date and edited expected with no
// window, so a result that ignored the window's getters would fail.
MainWindowActions mainWindow(bool selected, bool pinned, bool voice = false)
{
    MainWindowActions actions;
    actions.hasSelectedNote = selected;
    actions.isSelectedNotePinned = pinned;
    actions.isVoiceNoteActive = voice;
    actions.grouping.get = [] { return NoteGrouping::tag; };
    actions.sortOrder.get = [] { return NoteSortOrder::title; };
    return actions;
}

TEST(MenuCommandStates, FollowTheFocusedWindow)
{
    struct Case {
        const char* what;
        std::optional<MainWindowActions> focused;
        // The rows fill this by position: swapping two neighbouring bool fields would still
        // compile and silently change what the rows mean.
        MenuCommandStates expected;
    };
    const std::vector<Case> cases {
        // The chat, recorder or settings window, or a main window showing onboarding or the store error.
        {"no main window", std::nullopt,
         {"Pin Note", false, "Start Voice Note", false, false, false, NoteGrouping::date, NoteSortOrder::edited, false}},
        {"no selected note", mainWindow(false, false),
         {"Pin Note", false, "Start Voice Note", true, false, true, NoteGrouping::tag, NoteSortOrder::title, true}},
        {"a selected note", mainWindow(true, false),
         {"Pin Note", true, "Start Voice Note", true, true, true, NoteGrouping::tag, NoteSortOrder::title, true}},
        {"a pinned note", mainWindow(true, true),
         {"Unpin Note", true, "Start Voice Note", true, true, true, NoteGrouping::tag, NoteSortOrder::title, true}},
        // A note in Deleted Notes does not count as selected; its pinned flag still names the item.
        {"a deleted note", mainWindow(false, true),
         {"Unpin Note", false, "Start Voice Note", true, false, true, NoteGrouping::tag, NoteSortOrder::title, true}},
        {"a voice note running", mainWindow(false, false, true),
         {"Pin Note", false, "Stop Voice Note", true, false, true, NoteGrouping::tag, NoteSortOrder::title, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menuCommandStates(c.focused), c.expected) << c.what;
}

TEST(MenuCommands, NoTwoCommandsShareAShortcut)
{
    QSet<QString> seen;
    for (const MenuCommandInfo& info : menuCommands()) {
        EXPECT_FALSE(info.label.isEmpty());
        EXPECT_FALSE(info.description.isEmpty()) << info.label.toStdString();
        // Commands without a shortcut all give the same key and would be reported as bound twice.
        if (info.shortcut.isEmpty())
            continue;
        const QString key = info.shortcut.toString(QKeySequence::PortableText);
        EXPECT_FALSE(seen.contains(key)) << key.toStdString() << " is bound twice";
        seen.insert(key);
    }
    EXPECT_EQ(menuCommandInfo(MenuCommand::recordMeeting).shortcut, QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    EXPECT_EQ(menuCommandInfo(MenuCommand::aiChat).shortcut, QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(menuCommandInfo(MenuCommand::quickNote).shortcut, QKeySequence(QStringLiteral("Ctrl+Alt+Meta+N")));
}

TEST(NoteTextSize, StepsStayWithinElevenToThirtySix)
{
    struct Case {
        QVariant stored;
        int step;
        double expected;
    };
    // A stored size is brought into range before the step: 40 becomes 36 and then 35, and 5
    // becomes 11 and then 12. A missing, zero, negative or non-numeric value counts as 15, giving
    // 16 or 14. Fractions are kept, 15.5 to 16.5.
    const std::vector<Case> cases {
        {36.0, +1, 36.0}, {11.0, -1, 11.0}, {40.0, -1, 35.0}, {QVariant(), +1, 16.0}, {0.0, -1, 14.0},
        {-3.0, +1, 16.0}, {15.5, +1, 16.5},  {5.0, +1, 12.0},  {QStringLiteral("big"), -1, 14.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(noteTextSizeAfterStep(c.stored, c.step), c.expected) << c.stored.toString().toStdString();
}

} // namespace
} // namespace pellora
