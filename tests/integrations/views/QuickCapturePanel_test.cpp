/*
 * Works the quick note panel through its controller: shows it, types into its editor, then checks
 * saving, hiding and the text size. The panel is kept between uses, so Escape leaves the draft for
 * the next time while a save empties the editor. The store is in memory, but the settings lie in a
 * file that outlives the run.
 */
#include "integrations/views/QuickCaptureController.h"
#include "integrations/views/QuickCapturePanel.h"

#include "base/Settings.h"
#include "store/StoreTestSupport.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class QuickCapturePanelTest : public testing::Test {
protected:
    // The controller is built before the store has its container. It therefore has to look the
    // container up in store when it saves, not take a copy while being constructed.
    QuickCapturePanelTest()
        : settingsFile(QSettings::IniFormat, QSettings::UserScope, "PelloraTest", "quick-capture"),
          settings(&settingsFile),
          controller(store, settings, nullptr)
    {
        // Drops values an earlier run left in the user's settings folder, which could otherwise
        // change the text size.
        settingsFile.clear();
        store.container = test::makeMemoryContainer();
    }

    // The controller is declared last because it uses the others; it is built after them and
    // destroyed before them.
    ModelContainerResult store;
    QSettings settingsFile;
    Settings settings;
    QuickCaptureController controller;
};

TEST_F(QuickCapturePanelTest, SaveFollowsTheTextAndCtrlReturnSaves)
{
    controller.showQuickCapture();
    QuickCapturePanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Quick Note");
    // Assistive technology lists it among the app's windows, by its name.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(panel);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Quick Note");
    EXPECT_EQ(panel->size(), QuickCapturePanel::defaultSize);
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    // Spaces and a line break alone do not count as a note.
    panel->editor()->setPlainText("  \n ");
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    panel->editor()->setPlainText("Buy stamps");
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    QTest::keyClick(panel->editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(store.container->mainContext().fetch<Note>().size(), 1u);
    EXPECT_TRUE(panel->editor()->toPlainText().isEmpty());
}

TEST_F(QuickCapturePanelTest, EscapeHidesAndTheDraftComesBack)
{
    controller.showQuickCapture();
    QuickCapturePanel* panel = controller.panel();
    panel->editor()->setPlainText("Half a thought");
    // The key goes to the panel itself, not to the editor.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    // The panel is hidden at this point, so toggling shows it.
    controller.toggleQuickCapture();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->editor()->toPlainText(), "Half a thought");
    // The same object returns, which is how the draft survives.
    EXPECT_EQ(controller.panel(), panel);
}

TEST_F(QuickCapturePanelTest, TheEditorFollowsTheNoteTextSize)
{
    controller.showQuickCapture();
    // Written by key while the panel is open, so the editor has to pick up a change made
    // elsewhere.
    settings.setValue(QString(SettingsKey::macNoteTextSize), 22.0);
    EXPECT_EQ(controller.panel()->editor()->font().pointSizeF(), 22.0);
}

} // namespace
} // namespace pellora
