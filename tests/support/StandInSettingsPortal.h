#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>

namespace pellora::test {

// The desktop's settings portal as a test sets it: on the bus at `address` it owns the portal's
// name, answers Read from the values set here and announces each change with SettingChanged, as
// the real portal does. Serves on the thread that made it.
class StandInSettingsPortal : public QDBusVirtualObject {
public:
    explicit StandInSettingsPortal(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("stand-in-settings-portal")))
    {
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
            && m_bus.registerVirtualObject(path(), this);
    }
    ~StandInSettingsPortal() override
    {
        m_bus.unregisterObject(path());
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-settings-portal"));
    }
    StandInSettingsPortal(const StandInSettingsPortal&) = delete;
    StandInSettingsPortal& operator=(const StandInSettingsPortal&) = delete;

    bool isServing() const { return m_registered; }

    // Sets a value that Read answers with, without telling anyone (as before the app started).
    void preset(const QString& settingsNamespace, const QString& key, const QVariant& value)
    {
        m_values.insert({settingsNamespace, key}, value);
    }
    // Changes a value and announces it to every subscriber.
    void change(const QString& settingsNamespace, const QString& key, const QVariant& value)
    {
        preset(settingsNamespace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(path(), interface(), QStringLiteral("SettingChanged"));
        signal << settingsNamespace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"v\" direction=\"out\"/></method>"
                              "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != interface() || message.member() != QStringLiteral("Read")
            || message.arguments().size() != 2)
            return false;
        const auto found = m_values.constFind({message.arguments().at(0).toString(), message.arguments().at(1).toString()});
        if (found == m_values.constEnd()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // Read answers with the value inside a second variant, as the portal's first version does.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(*found))))));
        return true;
    }

private:
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString interface() { return QStringLiteral("org.freedesktop.portal.Settings"); }

    QDBusConnection m_bus;
    bool m_registered = false;
    QHash<QPair<QString, QString>, QVariant> m_values;
};

} // namespace pellora::test
