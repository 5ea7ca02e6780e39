/*
 * Drives the formatting strip from outside: a FormattingState goes in, and clicks, shortcuts and
 * menu entries come out as actionTriggered or textStyleChosen, which signal spies record. The
 * first tests cover what a state shows and what each input reports. The last two set the strip's
 * width by hand, let the events run, and compare overflowActions() with the menu or with where the
 * buttons really lie. Each test builds its own toolbar, so none depends on another's state.
 */
#include "richtext/views/MacFormattingToolbar.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pellora;

namespace {

// The search goes through all descendants and also returns subclasses of QFrame, scroll areas
// among them, so the shape decides what counts. Each comparison adds 0 or 1.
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
        // Undo and redo are the two actions whose buttons depend on the state for being enabled;
        // with a new state neither has anything to act on.
        const bool history = action == FormattingAction::undo || action == FormattingAction::redo;
        EXPECT_EQ(button->isEnabled(), !history) << title(action).toStdString();
        // The accessible description is how these tests tell on from off: empty means off, and any
        // text means on.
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

// The style menu brings one separator with it, hence 5 against 4. Without the menu its button is
// null, so callers must check before using it.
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
    // canUndo keeps its default, so the checks below also show that the two history buttons are
    // enabled independently.
    state.canRedo = true;
    toolbar.setFormattingState(state);
    EXPECT_FALSE(toolbar.button(FormattingAction::bold)->accessibleDescription().isEmpty());
    EXPECT_FALSE(toolbar.button(FormattingAction::numberedList)->accessibleDescription().isEmpty());
    EXPECT_TRUE(toolbar.button(FormattingAction::italic)->accessibleDescription().isEmpty());
    EXPECT_TRUE(toolbar.button(FormattingAction::redo)->isEnabled());
    EXPECT_FALSE(toolbar.button(FormattingAction::undo)->isEnabled());
    EXPECT_EQ(toolbar.textStyleMenuButton()->text(), QStringLiteral("Heading"));

    // The spies start after the state is set, so they count only what the clicks and the menu
    // cause.
    QSignalSpy actions(&toolbar, &MacFormattingToolbar::actionTriggered);
    QSignalSpy styles(&toolbar, &MacFormattingToolbar::textStyleChosen);
    toolbar.button(FormattingAction::insertDate)->click();
    toolbar.button(FormattingAction::undo)->click(); // disabled: nothing
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).value<FormattingAction>(), FormattingAction::insertDate);
    // Choosing the style already checked must still be reported; a signal tied to a change of the
    // check mark would send nothing here.
    toolbar.textStyleMenuButton()->menu()->actions().at(0)->trigger(); // the current style again
    ASSERT_EQ(styles.count(), 1);
    EXPECT_EQ(styles.at(0).at(0).value<NoteTextStyle>(), NoteTextStyle::heading);
}

TEST(FormattingToolbar, ShortcutsReportActionsAndStyles)
{
    QWidget window;
    auto* toolbar = new MacFormattingToolbar(true, &window);
    window.show();
    // Qt matches a shortcut only in the active window, so the window is shown and activated and
    // the toolbar focused before any key is sent.
    QApplication::setActiveWindow(&window);
    toolbar->setFocus();
    QSignalSpy actions(toolbar, &MacFormattingToolbar::actionTriggered);
    QSignalSpy styles(toolbar, &MacFormattingToolbar::textStyleChosen);
    QTest::keyClick(toolbar, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(toolbar, Qt::Key_BracketRight, Qt::ControlModifier);
    // No state was set, so the redo button is disabled here, yet its shortcut is expected to
    // report the action.
    QTest::keyClick(toolbar, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(toolbar, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    // Three actions from four keys: the last key chooses a style and must not be reported as an
    // action as well.
    ASSERT_EQ(actions.count(), 3);
    EXPECT_EQ(actions.at(0).at(0).value<FormattingAction>(), FormattingAction::bold);
    EXPECT_EQ(actions.at(1).at(0).value<FormattingAction>(), FormattingAction::indent);
    EXPECT_EQ(actions.at(2).at(0).value<FormattingAction>(), FormattingAction::redo);
    ASSERT_EQ(styles.count(), 1);
    EXPECT_EQ(styles.at(0).at(0).value<NoteTextStyle>(), NoteTextStyle::subheading);
}

// A strip narrower than its buttons says that it continues: a button at its end offers the
// buttons cut off, and each does what its own button does. A strip wide enough shows none.
TEST(FormattingToolbar, ANarrowStripOffersTheButtonsItCutsOff)
{
    QWidget window;
    auto* toolbar = new MacFormattingToolbar(true, &window);
    FormattingState state;
    state.isBold = true; // shown as on, in the menu too
    toolbar->setFormattingState(state);
    window.show();
    // Where the last button ends, with the strip's margin after it.
    const int fullWidth = toolbar->button(FormattingAction::insertPhoto)->geometry().right() + 1 + 8;
    QSignalSpy actions(toolbar, &MacFormattingToolbar::actionTriggered);

    // firstCut only has to be somewhere among the actions cut off at that width; its place in the
    // list is not checked.
    const struct {
        int width;
        FormattingAction firstCut;
    } cases[] = {
        {fullWidth - 20, FormattingAction::insertPhoto}, // the note pane beside the list and the inspector
        {fullWidth / 2, FormattingAction::bulletList},
    };
    for (const auto& narrow : cases) {
        SCOPED_TRACE(narrow.width);
        toolbar->setGeometry(0, 0, narrow.width, toolbar->sizeHint().height());
        QApplication::processEvents();
        QToolButton* more = toolbar->overflowButton();
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(more->isVisible()) << "nothing shows that the strip continues";
        EXPECT_FALSE(more->accessibleName().isEmpty());
        // right() is the last pixel column inside the button, so in a toolbar 300 wide it may be
        // 299 at most.
        EXPECT_LE(more->geometry().right(), toolbar->width() - 1) << "the button itself is cut off";
        const std::vector<FormattingAction> cut = toolbar->overflowActions();
        ASSERT_FALSE(cut.empty());
        EXPECT_NE(std::find(cut.begin(), cut.end(), narrow.firstCut), cut.end());
        EXPECT_EQ(cut.back(), FormattingAction::insertPhoto);

        QMenu* menu = more->menu();
        ASSERT_NE(menu, nullptr);
        // Emitted by hand, so that whatever the menu prepares on opening is done without a popup
        // appearing.
        emit menu->aboutToShow();
        QStringList offered;
        // Entries that open a submenu are left out of the comparison. A separator would count as
        // an empty title and make it fail.
        for (QAction* item : menu->actions())
            if (!item->menu())
                offered << item->text();
        QStringList expected;
        for (const FormattingAction action : cut)
            expected << title(action);
        // The lists are compared in order, so the menu must follow the order of overflowActions().
        EXPECT_EQ(offered, expected);
        // Bold is checked only if the menu holds it; at a width where it is still in the strip
        // this loop tests nothing.
        for (QAction* item : menu->actions()) {
            if (item->text() == title(FormattingAction::bold)) {
                EXPECT_TRUE(item->isChecked());
            }
        }
        // Without this, the signal from the previous width would still be counted and the second
        // pass would find two.
        actions.clear();
        menu->actions().back()->trigger();
        ASSERT_EQ(actions.count(), 1);
        EXPECT_EQ(actions.at(0).at(0).value<FormattingAction>(), FormattingAction::insertPhoto);
    }

    // Widening the same toolbar again shows that the overflow button goes away once it is no
    // longer needed.
    toolbar->setGeometry(0, 0, fullWidth + 20, toolbar->sizeHint().height());
    QApplication::processEvents();
    EXPECT_FALSE(toolbar->overflowButton()->isVisible());
    EXPECT_TRUE(toolbar->overflowActions().empty());
}

// More Formatting offers exactly the buttons whose symbol the strip does not show whole, at every
// width: a button in sight is never offered twice, even with a pixel of its frame under the edge.
TEST(FormattingToolbar, MoreFormattingOffersOnlyTheButtonsCutOff)
{
    QWidget window;
    auto* toolbar = new MacFormattingToolbar(true, &window);
    FormattingState state;
    state.listType = FormattingState::ListType::bullet; // shown as on
    toolbar->setFormattingState(state);
    window.resize(900, 100);
    window.show();
    QApplication::processEvents();
    // The viewport is the part of the strip in sight, so button positions are measured against it
    // and not against the toolbar.
    const QWidget* strip = toolbar->findChild<QScrollArea*>()->viewport();
    const int fullWidth = toolbar->button(FormattingAction::insertPhoto)->geometry().right() + 1 + 8;
    // Starts where nothing is cut and narrows by 3 pixels a pass, so that the edge falls at
    // different places in the frames and symbols of the buttons.
    for (int width = fullWidth + 10; width > 120; width -= 3) {
        SCOPED_TRACE(width);
        toolbar->setGeometry(0, 0, width, toolbar->sizeHint().height());
        // The resize must be handled first, or the list and the positions could belong to the
        // previous width.
        QApplication::processEvents();
        const std::vector<FormattingAction> cut = toolbar->overflowActions();
        for (const FormattingAction action : allFormattingActions) {
            const QToolButton* button = toolbar->button(action);
            if (button == nullptr)
                continue;
            // The symbol sits in the middle of its button.
            const QSize symbol = button->iconSize();
            // A button 30 wide with an 18 wide symbol has it 6 pixels in. The full button height
            // is harmless, since only left and right are compared.
            const QRect drawn(button->mapTo(strip, QPoint((button->width() - symbol.width()) / 2, 0)),
                              QSize(symbol.width(), button->height()));
            // right() is inclusive: in a strip 300 wide, a symbol ending at column 299 is whole
            // and one ending at 300 is cut.
            const bool whole = drawn.left() >= 0 && drawn.right() < strip->width();
            const bool offered = std::find(cut.begin(), cut.end(), action) != cut.end();
            // Exactly one of the two must hold, so this catches a button offered while in sight as
            // well as one cut and missing from the menu.
            EXPECT_NE(whole, offered) << title(action).toStdString() << (whole ? " is in sight yet offered" : " is cut yet not offered");
        }
    }
}
