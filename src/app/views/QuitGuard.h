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

    // Replaces the question (tests).
    void setAskTryAgain(AskTryAgain ask) { m_ask = std::move(ask); }
    // The message box the app shows; parented to the active window.
    static bool askTryAgainWithDialog(const QString& message);

private:
    ModelContainerResult m_store;
    AskTryAgain m_ask;
    bool m_quitting = false;
};

} // namespace pellora
