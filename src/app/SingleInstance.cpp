#include "app/SingleInstance.h"

#include "integrations/AppActivation.h"
#include "integrations/DesktopBusTypes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

#include <thread>

namespace pellora {

DesktopNameClaim desktopNameClaim()
{
    // The XDG rule for the data folder: $XDG_DATA_HOME, or ~/.local/share when it is unset or empty.
    const auto place = [](const QString& folder) {
        const QString canonical = QDir(folder).canonicalPath();
        return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
    };
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const bool defaultPlace = dataHome.isEmpty() || place(dataHome) == place(QDir::homePath() + QStringLiteral("/.local/share"));
    return defaultPlace ? DesktopNameClaim::forTheDefaultStore : DesktopNameClaim::untilTheDefaultStoreComes;
}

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
    // The copy of this store, never one of other notes that shares the session.
    const QString storeCopy = DesktopBusNames::ofStore(storePath);
    const auto deadline = std::chrono::steady_clock::now() + waits.forRunningCopy;
    for (;;) {
        StoreError error;
        if (auto lock = StoreLock::acquire(storePath, &error)) {
            lock->setHolderNote(ourBus);
            start.lock = std::move(lock);
            return start;
        }
        // Held by another program: no copy of the app is there to hand anything to.
        if (StoreLock::holder(storePath).kind == StoreLock::Holder::Kind::anotherProgram) {
            start.notHandedOver = QStringLiteral("another program holds the notes");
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
        if (names && names->isServiceRegistered(storeCopy)) {
            if (const auto failure = handOverLaunch(bus, storeCopy, request, waits.forAnswerMs)) {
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
