/*
 * Puts the app's four service objects on the session bus and runs them on a thread of their own.
 * The constructor hangs them all under one parent object, moves that parent to the call thread and
 * starts it. Publishing registers each object at its path and takes the bus names only after all
 * are in place. The destructor stops the search executor first, then the thread, so no service
 * object outlives the members it was given.
 */
#include "integrations/DesktopBus.h"

#include "integrations/DesktopActionsService.h"
#include "store/ModelContainer.h"

namespace pellora {

DesktopBus::DesktopBus(const ModelContainerResult& store, NoteSearchIndex& index, ContinueActivity continueActivity,
                       LaunchHandler launch, QObject* parent)
    : QObject(parent)
    , m_calls(*this)
    , m_searchTexts(store.isOpen() ? std::make_unique<NoteSearchTexts>(store.container->mainContext()) : nullptr)
    , m_callSide(new QObject)
    , m_actions(new DesktopActionsService(store, m_searchTexts.get(), m_searches, m_calls, m_callSide))
    , m_gnome(new GnomeSearchProvider(index, m_searches, m_calls, continueActivity, m_callSide))
    , m_krunner(new KRunnerSearchProvider(index, m_searches, m_calls, continueActivity, m_callSide))
    , m_activation(new AppActivationService(std::move(launch), &m_calls, m_callSide))
{
    m_callThread.setObjectName(QStringLiteral("Desktop bus calls"));
    // Moving the parent takes its four children along. It works only because the parent itself has
    // no parent, which Qt requires for a move between threads.
    m_callSide->moveToThread(&m_callThread);
    m_callThread.start();
}

DesktopBus::~DesktopBus()
{
    // Members go in reverse order, so the executor would otherwise outlive the note texts that its
    // queued searches may read.
    m_searches.shutdown(SerialExecutor::Mode::dropQueued);
    // The objects go on their own thread as it ends; calls still queued for them are answered
    // that the object is gone.
    m_callSide->deleteLater();
    m_callThread.quit();
    // A QThread must not be destroyed while it runs, so the destructor blocks here until the event
    // loop has ended.
    m_callThread.wait();
}

bool DesktopBus::publish(QDBusConnection bus, const QString& storeName, DesktopNameClaim claim, QString* error)
{
    if (!bus.isConnected()) {
        if (error)
            *error = QStringLiteral("The session bus is not available.");
        return false;
    }
    const auto options = QDBusConnection::ExportAllSlots;
    if (!bus.registerObject(DesktopBusNames::actionsPath, m_actions, options)
        || !bus.registerObject(DesktopBusNames::searchProviderPath, m_gnome, options)
        || !bus.registerObject(DesktopBusNames::krunnerPath, m_krunner, options)
        || !bus.registerObject(DesktopBusNames::applicationPath, m_activation, options)) {
        if (error)
            *error = QStringLiteral("The app's objects could not be published on the session bus.");
        return false;
    }
    return takeAppBusNames(bus, storeName, claim, error);
}

bool DesktopBus::publish(QDBusConnection bus, QString* error)
{
    return publish(bus, QString(), DesktopNameClaim::whileFree, error);
}

} // namespace pellora
