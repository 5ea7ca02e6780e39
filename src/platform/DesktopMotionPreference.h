#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace pellora {

// Whether the desktop asks applications to avoid animation, read from the freedesktop settings
// portal and followed while the app runs: the portal's own "reduced-motion" key where the portal
// has it, else GNOME's "enable-animations". Without a portal, motion stays on. Lives on the GUI
// thread; the portal is asked without waiting, so the first answer arrives a moment after start.
class DesktopMotionPreference : public QObject {
    Q_OBJECT

public:
    // Asks the session bus's portal (once) and listens for its changes.
    static DesktopMotionPreference& shared();
    // Calls `apply` with the preference now and on every change, while `receiver` lives.
    static void follow(QObject* receiver, std::function<void(bool reduceMotion)> apply);

    // A preference that nothing feeds but applySetting (tests).
    explicit DesktopMotionPreference(QObject* parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }

    // One portal setting, as read or as announced by its change signal; other keys are ignored.
    void applySetting(const QString& settingsNamespace, const QString& key, const QVariant& value);

    // The rule: the portal's key decides when the portal has it (1 reduces motion), else
    // animations turned off reduce it.
    static bool reducesMotion(std::optional<uint> reducedMotion, std::optional<bool> enableAnimations);

signals:
    void reduceMotionChanged(bool reduceMotion);

private slots:
    void settingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    void connectToPortal();
    void read(const QString& settingsNamespace, const QString& key);

    std::optional<uint> m_reducedMotion;    // the portal's key, once read
    std::optional<bool> m_enableAnimations; // GNOME's key, once read
    bool m_reduceMotion = false;
};

} // namespace pellora
