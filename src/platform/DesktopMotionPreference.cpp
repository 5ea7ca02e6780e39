#include "platform/DesktopMotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace pellora {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

// The portal wraps a value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopMotionPreference::DesktopMotionPreference(QObject* parent)
    : QObject(parent)
{
}

DesktopMotionPreference& DesktopMotionPreference::shared()
{
    static DesktopMotionPreference* preference = [] {
        auto* made = new DesktopMotionPreference;
        made->connectToPortal();
        return made;
    }();
    return *preference;
}

void DesktopMotionPreference::follow(QObject* receiver, std::function<void(bool reduceMotion)> apply)
{
    DesktopMotionPreference& preference = shared();
    apply(preference.reduceMotion());
    connect(&preference, &DesktopMotionPreference::reduceMotionChanged, receiver, std::move(apply));
}

bool DesktopMotionPreference::reducesMotion(std::optional<uint> reducedMotion, std::optional<bool> enableAnimations)
{
    if (reducedMotion)
        return *reducedMotion == 1;
    return enableAnimations == false;
}

void DesktopMotionPreference::applySetting(const QString& settingsNamespace, const QString& key, const QVariant& value)
{
    const QVariant plain = unwrap(value);
    if (settingsNamespace == kAppearance && key == kReducedMotion) {
        bool ok = false;
        const uint number = plain.toUInt(&ok);
        m_reducedMotion = ok ? std::optional<uint>(number) : std::nullopt;
    } else if (settingsNamespace == kGnomeInterface && key == kEnableAnimations) {
        m_enableAnimations = plain.typeId() == QMetaType::Bool ? std::optional<bool>(plain.toBool()) : std::nullopt;
    } else {
        return;
    }
    const bool reduce = reducesMotion(m_reducedMotion, m_enableAnimations);
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}

void DesktopMotionPreference::settingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value)
{
    applySetting(settingsNamespace, key, value.variant());
}

void DesktopMotionPreference::connectToPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(kAppearance, kReducedMotion);
    read(kGnomeInterface, kEnableAnimations);
}

void DesktopMotionPreference::read(const QString& settingsNamespace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << settingsNamespace << key;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, settingsNamespace, key](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // No portal, or a portal without this key: the other key (or motion on) decides.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            applySetting(settingsNamespace, key, reply.arguments().constFirst());
    });
}

} // namespace pellora
