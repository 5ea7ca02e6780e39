#pragma once

#include "base/SerialExecutor.h"
#include "integrations/AppActivation.h"
#include "integrations/DesktopSearchProviders.h"

#include <QDBusConnection>
#include <QObject>

namespace pellora {

class DesktopActionsService;
struct ModelContainerResult;

// The app on the session bus: the note actions, GNOME Shell's search provider, the KRunner
// runner and the application interface a second start hands its request to, under the name
// org.pellora.PelloraAI (the name a D-Bus activation file starts the app for). Lives on the GUI
// thread, where the calls run; text searches run on one worker of its own.
class DesktopBus : public QObject {
    Q_OBJECT

public:
    // `launch` carries out what a second start of the app asks for.
    DesktopBus(const ModelContainerResult& store, NoteSearchIndex& index, ContinueActivity continueActivity,
               LaunchHandler launch = {}, QObject* parent = nullptr);
    // Drops the searches still queued (their callers get no answer); a running one finishes.
    ~DesktopBus() override;

    // Publishes the objects on `bus` and then takes the app's name, so that a call the name
    // brings finds every object. False, with the reason, when the bus is not there or another
    // copy of the app holds the name.
    bool publish(QDBusConnection bus, QString* error = nullptr);

    // Where the searches run.
    SerialExecutor& searchExecutor() { return m_searches; }

private:
    SerialExecutor m_searches;
    DesktopActionsService* m_actions;
    GnomeSearchProvider* m_gnome;
    KRunnerSearchProvider* m_krunner;
    AppActivationService* m_activation;
};

} // namespace pellora
