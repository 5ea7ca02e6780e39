/*
 * Checks how two desktop settings combine into one answer on reduced motion, first as a static
 * function of two optional values and then through a live object fed settings by hand. The object
 * starts with motion on, takes each setting as namespace, key and variant, and signals only when
 * the combined answer flips. The calls of the second test build on each other, so their order
 * matters.
 */
#include "platform/DesktopMotionPreference.h"

#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");

TEST(DesktopMotionPreference, ThePortalsKeyDecidesWhereItExistsElseTheAnimationsSwitch)
{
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
        EXPECT_EQ(DesktopMotionPreference::reducesMotion(c.reducedMotion, c.enableAnimations), c.reduces);
    }
}

TEST(DesktopMotionPreference, FollowsChangesAsThePortalAnnouncesThemInTheirVariants)
{
    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion());

    // Read answers wrap the value in a variant, sometimes two.
    preference.applySetting(gnome, QStringLiteral("enable-animations"),
                            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false)))));
    EXPECT_TRUE(preference.reduceMotion());
    preference.applySetting(gnome, QStringLiteral("enable-animations"), QVariant(false)); // same again: no news
    EXPECT_EQ(changes.count(), 1);

    // The switch is still off here, but a key of 0 outranks it, so the answer flips back and the
    // signal count reaches 2.
    preference.applySetting(appearance, QStringLiteral("reduced-motion"), QVariant::fromValue(QDBusVariant(0u)));
    EXPECT_FALSE(preference.reduceMotion());
    preference.applySetting(appearance, QStringLiteral("color-scheme"), QVariant(1u)); // not ours
    preference.applySetting(gnome, QStringLiteral("enable-animations"), QVariant(QStringLiteral("false"))); // not a Boolean
    EXPECT_FALSE(preference.reduceMotion());
    preference.applySetting(appearance, QStringLiteral("reduced-motion"), QVariant(1u));
    EXPECT_TRUE(preference.reduceMotion());
    // Counts the flips true, false, true. The foreign key and the string above added none. ASSERT
    // ends the test on a shorter list, so at(2) below stays in range.
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(2).at(0).toBool(), true);
}

} // namespace
} // namespace pellora
