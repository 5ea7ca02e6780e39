#pragma once

#include "store/ModelContainer.h"

#include <QObject>

#include <functional>

namespace pellora {

// Quits the app after the store's final save. When that save fails the user is told and chooses
// "Try Again" or "Quit Anyway", instead of the app ending silently with changes unwritten.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    // Asked with the store's message after a failed save; true to try again, false to quit.
    using AskTryAgain = std::function<bool(const QString& message)>;

    explicit QuitGuard(ModelContainerResult store, QObject* parent = nullptr);

    // Saves what is pending (asking again while it fails and the user wants), closes every
    // window and ends the event loop. A second request while the first runs does nothing.
    void quitApplication();

    // The end a termination signal asks for (logout, a kill): nothing may wait for an answer.
    // The save is tried once, what it could not write goes to the log, and the app ends, also
    // when the question of a quit already under way is open.
    void quitOnTerminationSignal();

    // Replaces the question (tests).
    void setAskTryAgain(AskTryAgain ask) { m_ask = std::move(ask); }
    // The message box the app shows; parented to the active window.
    static bool askTryAgainWithDialog(const QString& message);

private:
    bool askUnlessSignalled(const QString& message);

    ModelContainerResult m_store;
    AskTryAgain m_ask;
    bool m_quitting = false;
    bool m_signalled = false;
};

} // namespace pellora
