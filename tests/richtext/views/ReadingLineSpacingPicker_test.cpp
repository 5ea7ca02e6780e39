#include "richtext/views/ReadingLineSpacingPicker.h"

#include "base/Settings.h"
#include "support/TestEnvironment.h"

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

    combo->setCurrentIndex(2);
    EXPECT_EQ(settings.readingLineSpacing(), QStringLiteral("extraRoomy"));
    EXPECT_EQ(picker.lineSpacing(), ReadingLineSpacing::extraRoomy);

    settings.setReadingLineSpacing(QStringLiteral("roomy"));
    EXPECT_EQ(combo->currentIndex(), 1);
}
