// The app's look follows the desktop's light/dark switch while it runs: a stand-in settings portal
// on a private bus announces the change, and the Settings window's texts are read back from what
// is drawn.
#include "integrations/views/Appearance.h"
#include "integrations/views/FakeSettingsServices.h"
#include "integrations/views/GeneralTab.h"
#include "integrations/views/SettingsWindow.h"
#include "platform/DesktopPreferences.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/StandInSettingsPortal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QImage>
#include <QLabel>

#include <cmath>

namespace pellora {
namespace {

// Together these name the desktop portal's colour preference. Its standard values are 0 for no
// preference, 1 for dark and 2 for light, which is what the 1u and 2u further down announce.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Gives relative luminance from 0 for black to 1 for white: the three weights sum to 1, and green
// counts most because the eye is most sensitive to it.
double luminance(const QColor& colour)
{
    // Undoes the sRGB curve, since the weights apply to linear light; very dark values lie on the
    // curve's straight part and are only divided.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double one = luminance(a) + 0.05;
    const double other = luminance(b) + 0.05;
    return std::max(one, other) / std::min(one, other);
}

// How far the drawn text of `label` stands out from what it is drawn on: the background is the
// top-left pixel, the text the pixel furthest from it.
double drawnContrast(QLabel& label)
{
    // The label is painted afresh with the palette in force at this moment, so a new measurement
    // is needed after every switch.
    const QImage picture = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor background = picture.pixelColor(0, 0);
    // A colour against itself gives 1.0, so a label whose text cannot be told from its background
    // returns 1.0 and fails the 3.0 checks.
    double best = 1.0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            best = std::max(best, contrast(picture.pixelColor(x, y), background));
    return best;
}

// Reads the application's palette rather than a widget's; lightness runs from 0 to 255.
bool looksDark() { return QApplication::palette().color(QPalette::Window).lightness() < 100; }

TEST(DesktopAppearance, SettingsTextsStayReadableAsTheDesktopSwitchesBetweenLightAndDark)
{
    test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::StandInSettingsPortal portal(bus.address());
    ASSERT_TRUE(portal.isServing());
    // Set before the client exists, so light is the value found at the start and not a later
    // change.
    portal.preset(appearance, colorScheme, 2u);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("appearance-client"));
    {
        // The inner scope destroys everything that uses the connection before it is closed by name
        // at the end.
        DesktopPreferences desktop(client);
        ASSERT_TRUE(test::processEventsUntil([&] { return desktop.colorScheme() == DesktopPreferences::ColorScheme::light; },
                                             30'000));
        applyAppearanceForDesktop(QStringLiteral("system"), desktop.colorScheme());
        ASSERT_FALSE(looksDark());

        test::SettingsFixture fixture;
        SettingsWindow window(fixture.services());
        QString mode = QStringLiteral("system");
        // The lambda captures mode by reference, so assigning mode later changes the answer
        // without following again.
        followAppearance(desktop, [&mode] { return mode; }, &window);
        window.show();
        QLabel& caption = *window.generalTab()->textSizeCaption();
        EXPECT_GE(drawnContrast(caption), 3.0) << "light";

        portal.change(appearance, colorScheme, 1u);
        ASSERT_TRUE(test::processEventsUntil(looksDark, 30'000)) << "the desktop's switch to dark was not followed";
        EXPECT_GE(drawnContrast(caption), 3.0) << "dark";
        for (QLabel* label : window.generalTab()->findChildren<QLabel*>()) {
            // A label without text would measure 1.0 and fail for no reason.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(drawnContrast(*label), 3.0);
        }

        portal.change(appearance, colorScheme, 2u);
        ASSERT_TRUE(test::processEventsUntil([] { return !looksDark(); }, 30'000)) << "back to light";
        EXPECT_GE(drawnContrast(caption), 3.0) << "light again";

        // A look the user chose stays as chosen whatever the desktop says.
        mode = QStringLiteral("light");
        // Assigning a local variable notifies nobody, so the choice is applied by hand.
        applyAppearanceForDesktop(mode, desktop.colorScheme());
        portal.change(appearance, colorScheme, 1u);
        // Waits on the preference and not on the palette, which must stay as it is: otherwise the
        // check below could pass before the change had even arrived.
        ASSERT_TRUE(test::processEventsUntil([&] { return desktop.colorScheme() == DesktopPreferences::ColorScheme::dark; },
                                             30'000));
        EXPECT_FALSE(looksDark());
    }
    // The look belongs to the whole application and outlives this test, so it is put back to a
    // neutral state.
    applyAppearanceForDesktop(QStringLiteral("system"), DesktopPreferences::ColorScheme::noPreference);
    QDBusConnection::disconnectFromBus(QStringLiteral("appearance-client"));
}

} // namespace
} // namespace pellora
