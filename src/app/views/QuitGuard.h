#pragma once

#include "app/FinalSave.h"
#include "store/ModelContainer.h"

#include <QObject>

#include <memory>

class QMessageBox;

namespace pellora {

// Quits the app after the store's final save. When that save fails the user is told and chooses
// "Try Again" or "Quit Anyway", instead of the app ending silently with changes unwritten. The
// question waits in a window of its own, without a nested event loop: windows may close and go
// meanwhile.
class QuitGuard : public QObject {
    Q_OBJECT
public:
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
    // The message box the app shows: free-standing, so that no window takes it along, and closed
    // without an answer when `owner` goes. Returns the open box.
    static QMessageBox* askTryAgainWithDialog(const QuitSaveFailure& failure, QObject* owner,
                                              std::function<void(bool tryAgain)> answer);

private:
    struct OpenQuestion;
    void ask(const QuitSaveFailure& failure, std::function<void(bool tryAgain)> answer);
    void finishQuitting();

    ModelContainerResult m_store;
    AskTryAgain m_ask;
    bool m_quitting = false;
    bool m_signalled = false;
    // The quit's question while it waits for its answer, which a signal may give first.
    std::shared_ptr<OpenQuestion> m_question;
};

} // namespace pellora
