#include "platform/DesktopPreferences.h"

#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/StandInSettingsPortal.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");

TEST(DesktopPreferences, ThePortalsKeyDecidesWhereItExistsElseTheAnimationsSwitch)
{
    // An empty optional stands for a setting the portal has not given. The rows pair both inputs
    // so that each disagreement is covered: 1 with the switch on still reduces, and 0 with the
    // switch off does not.
    const struct {
        std::optional<uint> reducedMotion;
        std::optional<bool> enableAnimations;
        bool reduces;
    } cases[] = {
        {std::nullopt, std::nullopt, false}, // no portal: motion stays on
        {std::nullopt, true, false},
        {std::nullopt, false, true},
        {1u, true, true},   // the portal's key wins over the switch
        {0u, false, false},
        {1u, std::nullopt, true},
        {7u, std::nullopt, false}, // a value this version does not know asks for nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reducedMotion.value_or(99) << " " << c.enableAnimations.value_or(2));
        EXPECT_EQ(DesktopPreferences::reducesMotion(c.reducedMotion, c.enableAnimations), c.reduces);
    }
}

TEST(DesktopPreferences, FollowsMotionChangesAsThePortalAnnouncesThemInTheirVariants)
{
    DesktopPreferences preference;
    QSignalSpy changes(&preference, &DesktopPreferences::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion());

    // Read answers wrap the value in a variant, sometimes two.
    preference.applySetting(gnome, QStringLiteral("enable-animations"),
                            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false)))));
    EXPECT_TRUE(preference.reduceMotion());
    preference.applySetting(gnome, QStringLiteral("enable-animations"), QVariant(false)); // same again: no news
    EXPECT_EQ(changes.count(), 1);

    // From here the portal's key exists, so the switch, still off from the step above, no longer
    // counts. This is the second flip.
    preference.applySetting(appearance, QStringLiteral("reduced-motion"), QVariant::fromValue(QDBusVariant(0u)));
    EXPECT_FALSE(preference.reduceMotion());
    preference.applySetting(appearance, QStringLiteral("color-scheme"), QVariant(1u)); // not about motion
    preference.applySetting(gnome, QStringLiteral("enable-animations"), QVariant(QStringLiteral("false"))); // not a Boolean
    EXPECT_FALSE(preference.reduceMotion());
    preference.applySetting(appearance, QStringLiteral("reduced-motion"), QVariant(1u));
    EXPECT_TRUE(preference.reduceMotion());
    // The flips are true, false, true. The unrelated key and the string value in between must add
    // no signal, and the list must hold three entries before at(2) is read.
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(2).at(0).toBool(), true);
}

TEST(DesktopPreferences, ReadsTheColorSchemeAndTakesUnknownValuesAsNoPreference)
{
    using Scheme = DesktopPreferences::ColorScheme;
    DesktopPreferences preference;
    QSignalSpy changes(&preference, &DesktopPreferences::colorSchemeChanged);
    EXPECT_EQ(preference.colorScheme(), Scheme::noPreference);
    const struct {
        QVariant value;
        Scheme scheme;
    } cases[] = {
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))), Scheme::dark},
        {QVariant(2u), Scheme::light},
        {QVariant(0u), Scheme::noPreference},
        {QVariant(1u), Scheme::dark},
        {QVariant(9u), Scheme::noPreference}, // a value this version does not know
        {QVariant(2u), Scheme::light},
        {QVariant(QStringLiteral("dark")), Scheme::noPreference}, // not a number
    };
    // Each row's scheme differs from the one before it, and the first differs from the initial
    // noPreference, so one signal per row is expected. A new row that repeats its neighbour's
    // scheme would break this count.
    int expectedChanges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        preference.applySetting(appearance, QStringLiteral("color-scheme"), c.value);
        EXPECT_EQ(preference.colorScheme(), c.scheme);
        ++expectedChanges;
        EXPECT_EQ(changes.count(), expectedChanges);
    }
    // The same key name and the value that means dark in the other namespace: only the namespace
    // tells them apart, so the scheme and the signal count must both stay put.
    preference.applySetting(gnome, QStringLiteral("color-scheme"), QVariant(1u)); // another namespace's key
    EXPECT_EQ(preference.colorScheme(), Scheme::noPreference);
    EXPECT_EQ(changes.count(), expectedChanges);
}

// The desktop's switches are followed while the app runs: the portal on a private bus announces
// each change with SettingChanged, which reaches the app only through the subscription it made.
TEST(DesktopPreferences, FollowsThePortalsAnnouncedChangesOnTheBus)
{
    using Scheme = DesktopPreferences::ColorScheme;
    test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::StandInSettingsPortal portal(bus.address());
    ASSERT_TRUE(portal.isServing());
    // Set before the client exists, so these are the values its first read finds. Light is chosen
    // because it differs from the starting noPreference: seeing it proves that the read was
    // answered.
    portal.preset(appearance, QStringLiteral("color-scheme"), 2u);
    portal.preset(gnome, QStringLiteral("enable-animations"), true);

    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("preferences-client"));
    {
        DesktopPreferences preferences(client);
        EXPECT_TRUE(preferences.isSubscribed());
        // The answer arrives through the event loop, so the test must run it instead of checking
        // at once. The 30 seconds are an upper limit; the wait ends as soon as the condition
        // holds.
        ASSERT_TRUE(test::processEventsUntil([&] { return preferences.colorScheme() == Scheme::light; }, 30'000))
            << "the first read";
        EXPECT_FALSE(preferences.reduceMotion());
        // Collects each value handed to the follower. It is declared outside the steps so that the
        // whole sequence can be compared at the end.
        std::vector<bool> motion;
        QObject receiver;
        preferences.followMotion(&receiver, [&](bool reduce) { motion.push_back(reduce); });

        // The steps add up: each row changes one setting and gives the full state expected
        // afterwards, with the earlier settings still in force.
        const struct {
            QString settingsNamespace;
            QString key;
            QVariant value;
            Scheme scheme;
            bool reduceMotion;
        } steps[] = {
            {appearance, "color-scheme", 1u, Scheme::dark, false},
            {gnome, "enable-animations", false, Scheme::dark, true},
            {gnome, "enable-animations", true, Scheme::dark, false},
            {appearance, "reduced-motion", 1u, Scheme::dark, true},
            {gnome, "enable-animations", true, Scheme::dark, true}, // the portal's own key wins
            {appearance, "color-scheme", 0u, Scheme::noPreference, true},
            {appearance, "reduced-motion", 0u, Scheme::noPreference, false},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE((step.key + " " + step.value.toString()).toStdString());
            portal.change(step.settingsNamespace, step.key, step.value);
            // The fifth step expects the state that already holds, so its wait may end at once.
            // The motion list compared after the loop is what shows that it caused no callback.
            EXPECT_TRUE(test::processEventsUntil([&] {
                return preferences.colorScheme() == step.scheme && preferences.reduceMotion() == step.reduceMotion;
            }, 30'000));
        }
        // The first false is the value at the time of following. Then come the switch off, the
        // switch on, the portal's key at 1 and the key at 0. The two colour steps and the repeated
        // switch add nothing.
        EXPECT_EQ(motion, (std::vector<bool>{false, true, false, true, false}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("preferences-client"));
}

TEST(DesktopPreferences, WithoutAPortalNothingIsPreferredAndMotionStaysOn)
{
    test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-less-client"));
    {
        DesktopPreferences preferences(client);
        // Subscribing needs no portal yet: one that starts later is heard.
        EXPECT_TRUE(preferences.isSubscribed());
        // The condition is never true, so this runs the event loop for the full 200 ms. That gives
        // an unanswered or failed first read time to do harm before the defaults are checked.
        test::processEventsUntil([] { return false; }, 200);
        EXPECT_EQ(preferences.colorScheme(), DesktopPreferences::ColorScheme::noPreference);
        EXPECT_FALSE(preferences.reduceMotion());

        // The portal joins the bus only after the client has subscribed, the reverse of the order
        // in the test above. The change must still reach the existing object.
        test::StandInSettingsPortal portal(bus.address());
        ASSERT_TRUE(portal.isServing());
        portal.change(appearance, QStringLiteral("color-scheme"), 1u);
        EXPECT_TRUE(test::processEventsUntil(
            [&] { return preferences.colorScheme() == DesktopPreferences::ColorScheme::dark; }, 30'000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-less-client"));
}

} // namespace
} // namespace pellora
