#include "richtext/views/MacFormattingToolbar.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

int separatorsOf(const QWidget& toolbar)
{
    int count = 0;
    for (const QFrame* frame : toolbar.findChildren<QFrame*>())
        count += frame->frameShape() == QFrame::VLine;
    return count;
}

} // namespace

TEST(FormattingToolbar, ANewStateShowsNothingOnAndUndoRedoDisabled)
{
    MacFormattingToolbar toolbar(true);
    for (const FormattingAction action : allFormattingActions) {
        QToolButton* button = toolbar.button(action);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), title(action));
        EXPECT_EQ(button->toolTip(), title(action));
        const bool history = action == FormattingAction::undo || action == FormattingAction::redo;
        EXPECT_EQ(button->isEnabled(), !history) << title(action).toStdString();
        EXPECT_TRUE(button->accessibleDescription().isEmpty());
    }
    ASSERT_NE(toolbar.textStyleMenuButton(), nullptr);
    EXPECT_EQ(toolbar.textStyleMenuButton()->text(), QStringLiteral("Body"));
    EXPECT_EQ(toolbar.textStyleMenuButton()->accessibleName(), QStringLiteral("Text style"));
    const QList<QAction*> items = toolbar.textStyleMenuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Heading"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Subheading"));
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+1")));
}

TEST(FormattingToolbar, GroupsAndSeparatorsDependOnTheStyleMenu)
{
    MacFormattingToolbar withMenu(true);
    MacFormattingToolbar withoutMenu(false);
    EXPECT_EQ(separatorsOf(withMenu), 5);
    EXPECT_EQ(separatorsOf(withoutMenu), 4);
    EXPECT_EQ(withoutMenu.textStyleMenuButton(), nullptr);
}

TEST(FormattingToolbar, ShowsTheStateAndReportsClicksAndStyles)
{
    MacFormattingToolbar toolbar(true);
    FormattingState state;
    state.isBold = true;
    state.listType = FormattingState::ListType::numbered;
    state.textStyle = NoteTextStyle::heading;
    state.canRedo = true;
    toolbar.setFormattingState(state);
    EXPECT_FALSE(toolbar.button(FormattingAction::bold)->accessibleDescription().isEmpty());
    EXPECT_FALSE(toolbar.button(FormattingAction::numberedList)->accessibleDescription().isEmpty());
    EXPECT_TRUE(toolbar.button(FormattingAction::italic)->accessibleDescription().isEmpty());
    EXPECT_TRUE(toolbar.button(FormattingAction::redo)->isEnabled());
    EXPECT_FALSE(toolbar.button(FormattingAction::undo)->isEnabled());
    EXPECT_EQ(toolbar.textStyleMenuButton()->text(), QStringLiteral("Heading"));

    QSignalSpy actions(&toolbar, &MacFormattingToolbar::actionTriggered);
    QSignalSpy styles(&toolbar, &MacFormattingToolbar::textStyleChosen);
    toolbar.button(FormattingAction::insertDate)->click();
    toolbar.button(FormattingAction::undo)->click(); // disabled: nothing
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).value<FormattingAction>(), FormattingAction::insertDate);
    toolbar.textStyleMenuButton()->menu()->actions().at(0)->trigger(); // the current style again
    ASSERT_EQ(styles.count(), 1);
    EXPECT_EQ(styles.at(0).at(0).value<NoteTextStyle>(), NoteTextStyle::heading);
}

TEST(FormattingToolbar, ShortcutsReportActionsAndStyles)
{
    QWidget window;
    auto* toolbar = new MacFormattingToolbar(true, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    toolbar->setFocus();
    QSignalSpy actions(toolbar, &MacFormattingToolbar::actionTriggered);
    QSignalSpy styles(toolbar, &MacFormattingToolbar::textStyleChosen);
    QTest::keyClick(toolbar, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(toolbar, Qt::Key_BracketRight, Qt::ControlModifier);
    QTest::keyClick(toolbar, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(toolbar, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(actions.count(), 3);
    EXPECT_EQ(actions.at(0).at(0).value<FormattingAction>(), FormattingAction::bold);
    EXPECT_EQ(actions.at(1).at(0).value<FormattingAction>(), FormattingAction::indent);
    EXPECT_EQ(actions.at(2).at(0).value<FormattingAction>(), FormattingAction::redo);
    ASSERT_EQ(styles.count(), 1);
    EXPECT_EQ(styles.at(0).at(0).value<NoteTextStyle>(), NoteTextStyle::subheading);
}
