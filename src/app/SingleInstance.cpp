#include "app/SingleInstance.h"

#include "integrations/AppActivation.h"
#include "integrations/DesktopBusTypes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <thread>

namespace pellora {

QString busNote(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return QStringLiteral("bus:none");
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                                       QStringLiteral("org.freedesktop.DBus"),
                                                                       QStringLiteral("GetId")),
                                        QDBus::Block, 5'000);
    const QString id = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    return QStringLiteral("bus:") + (id.isEmpty() ? QStringLiteral("none") : id);
}

InstanceStart startInstance(const QString& storePath, const QDBusConnection& bus, const LaunchRequest& request,
                            const InstanceWaits& waits)
{
    InstanceStart start;
    const QString ourBus = busNote(bus);
    const auto deadline = std::chrono::steady_clock::now() + waits.forRunningCopy;
    for (;;) {
        StoreError error;
        if (auto lock = StoreLock::acquire(storePath, &error)) {
            lock->setHolderNote(ourBus);
            start.lock = std::move(lock);
            return start;
        }
        // Held by another process. Only a copy on this bus can be handed the request; one that
        // has not written its note yet is just starting, so it is waited for.
        const QString holder = StoreLock::holderNote(storePath);
        if (!bus.isConnected() || (!holder.isEmpty() && holder != ourBus)) {
            start.notHandedOver = QStringLiteral("the copy that has the notes open runs on another session bus");
            return start;
        }
        QDBusConnectionInterface* names = bus.interface();
        if (names && names->isServiceRegistered(DesktopBusNames::service)) {
            if (const auto failure = handOverLaunch(bus, request, waits.forAnswerMs)) {
                start.notHandedOver = *failure;
                return start;
            }
            start.handedOver = true;
            return start;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            start.notHandedOver = QStringLiteral("the copy that has the notes open never appeared on the session bus");
            return start;
        }
        std::this_thread::sleep_for(waits.pollInterval);
    }
}

} // namespace pellora
