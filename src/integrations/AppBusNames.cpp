/*
 * Claims the bus names of a running copy in a fixed order: connection check, then the store's own
 * name, then the desktop's name. The store's name decides success when there is one; otherwise the
 * desktop's name does. A failure at an earlier step leaves the later names unclaimed.
 */
#include "integrations/AppBusNames.h"

#include "integrations/DesktopBusTypes.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace pellora {

namespace {

bool takeDesktopName(const QDBusConnection& bus, DesktopNameClaim claim)
{
    QDBusConnectionInterface* names = bus.interface();
    // A connection without a bus daemon interface cannot register names this way.
    if (names == nullptr)
        return false;
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply;
    switch (claim) {
    case DesktopNameClaim::whileFree:
        reply = names->registerService(DesktopBusNames::service, QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
        break;
    case DesktopNameClaim::untilTheDefaultStoreComes:
        // Queued when another copy has it: it comes to this copy when that one ends.
        reply = names->registerService(DesktopBusNames::service, QDBusConnectionInterface::QueueService,
                                       QDBusConnectionInterface::AllowReplacement);
        break;
    case DesktopNameClaim::forTheDefaultStore:
        // Taken from a holder that allows it (a copy of notes kept elsewhere), never from others.
        reply = names->registerService(DesktopBusNames::service, QDBusConnectionInterface::ReplaceExistingService,
                                       QDBusConnectionInterface::DontAllowReplacement);
        break;
    }
    // Being queued counts as not having the name yet: untilTheDefaultStoreComes gives false here
    // while another copy holds it, though the place in the queue remains.
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

} // namespace

bool takeAppBusNames(const QDBusConnection& bus, const QString& storeName, DesktopNameClaim claim, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error != nullptr)
            *error = reason;
        return false;
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("The session bus is not available."));
    if (!storeName.isEmpty()) {
        // registerService is not const; the copy refers to the same connection, so the name
        // belongs to the caller's connection.
        QDBusConnection ours = bus;
        if (!ours.registerService(storeName))
            return fail(QStringLiteral("Another copy of Pellora AI with these notes open is already on the session bus."));
    }
    // The claim stands first in the condition so that it is made even with a store name, where its
    // result is then ignored.
    if (!takeDesktopName(bus, claim) && storeName.isEmpty())
        return fail(QStringLiteral("Another copy of Pellora AI is already on the session bus."));
    return true;
}

} // namespace pellora
