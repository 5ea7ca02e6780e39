#include "integrations/DesktopBus.h"

#include "integrations/DesktopActionsService.h"

#include <QDBusConnectionInterface>

namespace pellora {

DesktopBus::DesktopBus(const ModelContainerResult& store, NoteSearchIndex& index, ContinueActivity continueActivity,
                       LaunchHandler launch, QObject* parent)
    : QObject(parent)
    , m_actions(new DesktopActionsService(store, m_searches, this))
    , m_gnome(new GnomeSearchProvider(index, m_searches, continueActivity, this))
    , m_krunner(new KRunnerSearchProvider(index, m_searches, continueActivity, this))
    , m_activation(new AppActivationService(std::move(launch), this))
{
}

DesktopBus::~DesktopBus()
{
    m_searches.shutdown(SerialExecutor::Mode::dropQueued);
}

bool DesktopBus::publish(QDBusConnection bus, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("The session bus is not available."));
    const auto options = QDBusConnection::ExportAllSlots;
    if (!bus.registerObject(DesktopBusNames::actionsPath, m_actions, options)
        || !bus.registerObject(DesktopBusNames::searchProviderPath, m_gnome, options)
        || !bus.registerObject(DesktopBusNames::krunnerPath, m_krunner, options)
        || !bus.registerObject(DesktopBusNames::applicationPath, m_activation, options))
        return fail(QStringLiteral("The app's objects could not be published on the session bus."));
    if (!bus.registerService(DesktopBusNames::service))
        return fail(QStringLiteral("Another copy of Pellora AI is already on the session bus."));
    return true;
}

} // namespace pellora
