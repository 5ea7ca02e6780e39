/*
 * Checks that the line spacing picker and the settings stay in step, and that a screen reader can
 * follow and work it. Each test builds its own settings over an ini file in a temporary folder,
 * then puts the picker on top, so nothing carries over between tests. Changes are driven from both
 * ends: through the combo box towards the settings, and through the settings towards the combo
 * box. The second test holds one accessible interface throughout and asks it again after each
 * change of choice.
 */
#include "richtext/views/ReadingLineSpacingPicker.h"

#include "base/Settings.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemView>
#include <QAccessible>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <gtest/gtest.h>

using namespace pellora;

TEST(ReadingLineSpacingPicker, ShowsAndWritesTheSetting)
{
    test::TemporaryFolder folder;
    QSettings file(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Settings settings(&file);
    // Written through the raw key, so a value that is none of the three choices is already stored
    // when the picker is built.
    settings.setValue(SettingsKey::readingLineSpacing, QStringLiteral("cramped")); // unknown: normal

    ReadingLineSpacingPicker picker(settings);
    auto* combo = picker.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    auto* layout = qobject_cast<QFormLayout*>(picker.layout());
    ASSERT_NE(layout, nullptr);
    auto* title = qobject_cast<QLabel*>(layout->labelForField(combo));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Line Spacing"));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Normal"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Roomy"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Extra Roomy"));
    EXPECT_EQ(combo->currentIndex(), 0);

    // Setting the index from code emits the combo box's change signals but not activated, so the
    // picker has to write the setting on a change of index.
    combo->setCurrentIndex(2);
    EXPECT_EQ(settings.readingLineSpacing(), QStringLiteral("extraRoomy"));
    EXPECT_EQ(picker.lineSpacing(), ReadingLineSpacing::extraRoomy);

    // No events are run between this write and the check, so the picker has to follow the setting
    // within the call.
    settings.setReadingLineSpacing(QStringLiteral("roomy"));
    EXPECT_EQ(combo->currentIndex(), 1);
}

// A screen reader hears the picker as "Line Spacing" with its choice as the value, and opens its
// list through the accessible action as a click does.
TEST(ReadingLineSpacingPicker, IsHeardByItsNameWithTheChoiceAsItsValue)
{
    test::TemporaryFolder folder;
    QSettings file(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Settings settings(&file);
    settings.setReadingLineSpacing(QStringLiteral("roomy"));
    ReadingLineSpacingPicker picker(settings);
    picker.show();
    auto* combo = picker.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Line Spacing"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Roomy"));
    combo->setCurrentIndex(2);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Line Spacing"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Extra Roomy"));

    // Qt's bridge passes no value on for a combo box: the choice is its text, and the selected
    // choice of its list.
    const auto heard = [accessible] {
        // Without a text interface the answer is an empty string, which fails the comparison
        // instead of crashing on null.
        QAccessibleTextInterface* text = accessible->textInterface();
        return text != nullptr ? text->text(0, text->characterCount()) : QString();
    };
    const auto selectedChoices = [accessible] {
        QStringList selected;
        // Anything but a single child of role List gives the "(no list)" entry, so the failure
        // message tells a missing list from an empty selection.
        QAccessibleInterface* list = accessible->childCount() == 1 ? accessible->child(0) : nullptr;
        if (list == nullptr || list->role() != QAccessible::List)
            return QStringList{QStringLiteral("(no list)")};
        // Gathers each selected item rather than stopping at the first: a selection left behind on
        // the old choice would show up as a second entry.
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* item = list->child(i); item != nullptr && item->state().selected)
                selected.append(item->text(QAccessible::Name));
        EXPECT_EQ(list->childCount(), 3);
        EXPECT_EQ(list->parent(), accessible);
        return selected;
    };
    EXPECT_EQ(heard(), QStringLiteral("Extra Roomy"));
    EXPECT_EQ(selectedChoices(), QStringList{QStringLiteral("Extra Roomy")});
    combo->setCurrentIndex(0);
    EXPECT_EQ(heard(), QStringLiteral("Normal"));
    EXPECT_EQ(selectedChoices(), QStringList{QStringLiteral("Normal")});

    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The list may open only once events run, so its visibility is waited for, up to 30 seconds.
    EXPECT_TRUE(test::processEventsUntil([&] { return combo->view()->isVisible(); }, 30'000)) << "the list never opened";
    combo->hidePopup();
}
