#pragma once

#include "base/SerialExecutor.h"
#include "integrations/AppActivation.h"
#include "integrations/AppBusNames.h"
#include "integrations/DesktopBusCalls.h"
#include "integrations/DesktopSearchProviders.h"
#include "store/retrieval/NoteSearchTexts.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include <memory>

namespace pellora {

class DesktopActionsService;
struct ModelContainerResult;

// The app on the session bus: the note actions, GNOME Shell's search provider, the KRunner
// runner and the application interface a second start hands its request to, under the store's
// own name and the desktop's name org.pellora.PelloraAI (the name a D-Bus activation file starts
// the app for; see AppBusNames.h). Made and owned on the GUI thread; its objects serve their calls
// on a thread of their own, the bus's call thread, which checks each call and hands it on to the
// GUI thread or to the search worker (DesktopBusCalls.h).
class DesktopBus : public QObject {
    Q_OBJECT

public:
    // `launch` carries out what a second start of the app asks for; it and `continueActivity`
    // run on the GUI thread.
    DesktopBus(const ModelContainerResult& store, NoteSearchIndex& index, ContinueActivity continueActivity,
               LaunchHandler launch = {}, QObject* parent = nullptr);
    // Stops the call thread and drops the searches still queued (their callers get no answer);
    // a running one finishes.
    ~DesktopBus() override;

    // Publishes the objects on `bus` and then takes the app's names (AppBusNames.h): `storeName`
    // (none when empty) and the desktop's name as `claim` says, so that a call the names bring
    // finds every object. False, with the reason, when the bus is not there or another copy holds
    // the store's name (without one: the desktop's name).
    bool publish(QDBusConnection bus, const QString& storeName, DesktopNameClaim claim, QString* error = nullptr);
    // The desktop's name only, while no other copy has it.
    bool publish(QDBusConnection bus, QString* error = nullptr);

    // Where the searches run.
    SerialExecutor& searchExecutor() { return m_searches; }
    // What the calls in flight hold.
    const BusCallBudget& callBudget() { return m_calls.budget(); }

private:
    SerialExecutor m_searches;
    BusCalls m_calls;
    // The notes' texts the note actions' searches read; none when the store is not open.
    std::unique_ptr<NoteSearchTexts> m_searchTexts;
    QThread m_callThread;
    QObject* m_callSide; // on the call thread: the parent of the objects below
    DesktopActionsService* m_actions;
    GnomeSearchProvider* m_gnome;
    KRunnerSearchProvider* m_krunner;
    AppActivationService* m_activation;
};

} // namespace pellora
