#include "platform/DesktopPreferences.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace pellora {
namespace {

Q_LOGGING_CATEGORY(portalLog, "pellora.platform.portal")

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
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

QDBusMessage readCall(const QString& settingsNamespace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << settingsNamespace << key;
    return call;
}

} // namespace

DesktopPreferences::DesktopPreferences(QObject* parent)
    : QObject(parent)
    , m_bus(QString())
{
}

DesktopPreferences::DesktopPreferences(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    subscribe();
    read(kAppearance, kColorScheme);
    read(kAppearance, kReducedMotion);
    read(kGnomeInterface, kEnableAnimations);
}

DesktopPreferences& DesktopPreferences::shared()
{
    static DesktopPreferences* preferences = [] {
        auto* made = new DesktopPreferences(QDBusConnection::sessionBus());
        made->readColorSchemeNow();
        return made;
    }();
    return *preferences;
}

void DesktopPreferences::followMotion(QObject* receiver, std::function<void(bool reduceMotion)> apply)
{
    apply(m_reduceMotion);
    connect(this, &DesktopPreferences::reduceMotionChanged, receiver, std::move(apply));
}

bool DesktopPreferences::reducesMotion(std::optional<uint> reducedMotion, std::optional<bool> enableAnimations)
{
    if (reducedMotion)
        return *reducedMotion == 1;
    return enableAnimations == false;
}

void DesktopPreferences::applySetting(const QString& settingsNamespace, const QString& key, const QVariant& value)
{
    const QVariant plain = unwrap(value);
    if (settingsNamespace == kAppearance && key == kColorScheme) {
        bool ok = false;
        const uint number = plain.toUInt(&ok);
        // 1 dark, 2 light; 0 and anything this version does not know state no preference.
        const ColorScheme scheme = !ok ? ColorScheme::noPreference
            : number == 1              ? ColorScheme::dark
            : number == 2              ? ColorScheme::light
                                       : ColorScheme::noPreference;
        if (scheme == m_colorScheme)
            return;
        m_colorScheme = scheme;
        emit colorSchemeChanged(scheme);
        return;
    }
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

void DesktopPreferences::settingChanged(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    if (arguments.size() != 3)
        return;
    applySetting(arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2));
}

void DesktopPreferences::subscribe()
{
    if (!m_bus.isConnected())
        return;
    // The slot takes the whole message: QtDBus matches a slot's parameters by their registered
    // type names, and a QDBusVariant parameter is refused until something registered that type,
    // which left the subscription silently missing.
    m_subscribed = m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                                 SLOT(settingChanged(QDBusMessage)));
    if (!m_subscribed)
        qCWarning(portalLog) << "Couldn't follow the desktop's settings portal; its changes are seen at the next start:"
                             << m_bus.lastError().message();
}

void DesktopPreferences::read(const QString& settingsNamespace, const QString& key)
{
    if (!m_bus.isConnected())
        return;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readCall(settingsNamespace, key)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, settingsNamespace, key](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // No portal, or a portal without this key: the other key (or the default) decides.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            applySetting(settingsNamespace, key, reply.arguments().constFirst());
    });
}

void DesktopPreferences::readColorSchemeNow()
{
    if (!m_bus.isConnected())
        return;
    const QDBusMessage reply = m_bus.call(readCall(kAppearance, kColorScheme), QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        applySetting(kAppearance, kColorScheme, reply.arguments().constFirst());
}

} // namespace pellora
