#pragma once

#include "integrations/DesktopSearchProviders.h"

#include <QDBusConnection>
#include <QObject>

namespace pellora {

class DesktopActionsService;
struct ModelContainerResult;

// The app on the session bus: the note actions, GNOME Shell's search provider and the KRunner
// runner, under the name org.pellora.PelloraAI (the name a D-Bus activation file starts the
// app for). Lives on the GUI thread, where the calls then run.
class DesktopBus : public QObject {
    Q_OBJECT

public:
    DesktopBus(const ModelContainerResult& store, NoteSearchIndex& index, ContinueActivity continueActivity,
               QObject* parent = nullptr);
    ~DesktopBus() override;

    // Publishes the objects on `bus` and takes the app's name. False, with the reason, when the
    // bus is not there or another copy of the app holds the name.
    bool publish(QDBusConnection bus, QString* error = nullptr);

private:
    DesktopActionsService* m_actions;
    GnomeSearchProvider* m_gnome;
    KRunnerSearchProvider* m_krunner;
};

} // namespace pellora
