/*
 * Makes one blocking call to the settings portal over the session bus, strips the variants from
 * the answer and maps the number to dark or light. A missing bus, an error reply or an unexpected
 * value ends in no preference.
 */
#include "platform/SystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace pellora {

namespace {

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    // A number inside two variants takes two rounds; an unwrapped value comes back unchanged.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<bool> systemPrefersDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Holds up the calling thread for at most 300 ms; a timeout arrives as an error message, which
    // the type check below turns into none.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint scheme = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    // 0: no preference, 1: dark, 2: light.
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

} // namespace pellora
