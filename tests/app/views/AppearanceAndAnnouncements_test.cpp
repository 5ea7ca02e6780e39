/*
 * Tests the application-wide look and the label that shows announcements. applyAppearance changes
 * the style and palette of the whole process, so its test records both first and expects the
 * system modes to bring them back; by ending on those modes it also leaves later tests the look it
 * found. The label test sends messages through an Announcer and compares the visible text with the
 * name a screen reader gets.
 */
#include "integrations/views/Appearance.h"
#include "base/Announcer.h"
#include "base/views/LiveAnnouncementLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(Appearance, LightAndDarkUseFusionAndAnythingElseFollowsTheSystem)
{
    // Has to be read before the first applyAppearance call, which replaces the style with Fusion.
    const QString platformStyle = QApplication::style()->name();
    const QColor platformWindow = QApplication::palette().color(QPalette::Window);

    applyAppearance(QStringLiteral("dark"));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    // Lightness runs from 0 to 255; the bounds 80 and 180 tell dark from light without fixing an
    // exact colour.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);

    applyAppearance(QStringLiteral("light"));
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 180);

    // Case matters: "Dark" is not a value and reads as the system's (no portal in tests).
    for (const QString& mode : {QStringLiteral("Dark"), QStringLiteral("system"), QString()}) {
        applyAppearance(mode);
        EXPECT_EQ(QApplication::style()->name(), platformStyle) << mode.toStdString();
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), platformWindow) << mode.toStdString();
    }
}

TEST(LiveAnnouncementLabel, ShowsEachAnnouncementAsItsAccessibleNameUntilItClears)
{
    Announcer announcer;
    LiveAnnouncementLabel label(announcer);
    // Asks the accessible interface afresh each time, so a name cached from an earlier message
    // would show.
    auto heardName = [&label] { return QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name); };
    announcer.announce(QStringLiteral("Note saved"));
    EXPECT_EQ(label.text(), QStringLiteral("Note saved"));
    EXPECT_EQ(heardName(), QStringLiteral("Note saved"));
    announcer.announce(QStringLiteral("Note deleted. Press Option Command Z to undo."));
    EXPECT_EQ(heardName(), QStringLiteral("Note deleted. Press Option Command Z to undo."));
    // Once the line has cleared, a screen reader finds nothing stale in it.
    label.clearAnnouncement();
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(heardName().isEmpty());
}

} // namespace
} // namespace pellora
