#pragma once

#include "integrations/AppBusNames.h"
#include "integrations/LaunchRequest.h"
#include "store/StoreLock.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>

namespace pellora {

// How long a start waits for a copy that already holds the store.
struct InstanceWaits {
    // For that copy to appear on the session bus (it may be starting at the same moment).
    std::chrono::milliseconds forRunningCopy{20'000};
    // For its answer to the hand-over.
    int forAnswerMs = 30'000;
    std::chrono::milliseconds pollInterval{100};
};

// One app per store. The first start takes the store's lock and becomes the copy that runs; a
// later start on the same store hands its request to that copy over the session bus (through the
// store's own name, DesktopBusNames::ofStore) and ends; copies of other stores are never handed
// anything.
// A copy that holds the store where this start cannot reach it (another session's bus, no bus,
// not answering) is not handed anything: this start goes on, and its store, finding the lock
// held, stays closed with a sentence saying so. Neither way does a second process write the store.
struct InstanceStart {
    bool handedOver = false;
    // The store's lock when this start runs the app: hand it to the store (holdSharedStoreLock).
    std::unique_ptr<StoreLock> lock;
    // When neither: why the request could not be handed over (for the log).
    QString notHandedOver;
};

// Runs on the GUI thread before anything else is made: no window exists, so waiting here keeps
// nothing from being drawn.
InstanceStart startInstance(const QString& storePath, const QDBusConnection& bus, const LaunchRequest& request,
                            const InstanceWaits& waits = {});

// How the copy that runs holds the desktop's name: the copy of the store in the default data
// folder (no XDG_DATA_HOME, or the default one) has it over copies of notes kept elsewhere.
DesktopNameClaim desktopNameClaim();

// What the copy that runs writes into the lock: the session bus it answers on.
QString busNote(const QDBusConnection& bus);

} // namespace pellora
