#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QDBusMessage;

namespace pellora {

// The desktop's light or dark preference and whether it asks applications to avoid animation,
// read from the freedesktop settings portal and followed while the app runs through the portal's
// SettingChanged signal. Motion: the portal's own "reduced-motion" key where the portal has it,
// else GNOME's "enable-animations". Without a portal, motion stays on and no colour scheme is
// preferred. Lives on the GUI thread.
class DesktopPreferences : public QObject {
    Q_OBJECT

public:
    enum class ColorScheme { noPreference, dark, light };
    Q_ENUM(ColorScheme)

    // The session bus's portal, subscribed to once. Its colour scheme is read at once (waiting
    // at most 300 ms, so the first window is drawn in it); the motion keys arrive a moment later.
    static DesktopPreferences& shared();
    // Calls `apply` with the motion preference now and on every change, while `receiver` lives.
    void followMotion(QObject* receiver, std::function<void(bool reduceMotion)> apply);

    // A preference that nothing feeds but applySetting (tests).
    explicit DesktopPreferences(QObject* parent = nullptr);
    // Subscribes to the portal on `bus` and asks it for every key without waiting.
    explicit DesktopPreferences(const QDBusConnection& bus, QObject* parent = nullptr);

    // Whether the bus took the subscription to the portal's changes.
    bool isSubscribed() const { return m_subscribed; }
    bool reduceMotion() const { return m_reduceMotion; }
    ColorScheme colorScheme() const { return m_colorScheme; }

    // One portal setting, as read or as announced by its change signal; other keys are ignored.
    void applySetting(const QString& settingsNamespace, const QString& key, const QVariant& value);

    // The rule: the portal's key decides when the portal has it (1 reduces motion), else
    // animations turned off reduce it.
    static bool reducesMotion(std::optional<uint> reducedMotion, std::optional<bool> enableAnimations);

signals:
    void reduceMotionChanged(bool reduceMotion);
    void colorSchemeChanged(pellora::DesktopPreferences::ColorScheme scheme);

private slots:
    void settingChanged(const QDBusMessage& signal);

private:
    void subscribe();
    void read(const QString& settingsNamespace, const QString& key);
    void readColorSchemeNow();

    QDBusConnection m_bus;
    bool m_subscribed = false;
    std::optional<uint> m_reducedMotion;    // the portal's key, once read
    std::optional<bool> m_enableAnimations; // GNOME's key, once read
    bool m_reduceMotion = false;
    ColorScheme m_colorScheme = ColorScheme::noPreference;
};

} // namespace pellora
