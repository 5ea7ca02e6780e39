/*
 * Runs the final save and then closes the windows and ends the event loop. quitApplication hands
 * saveBeforeQuitting two callbacks: one leads to ask() when a save fails, the other to
 * finishQuitting(). A termination signal joins the same path, either by answering the question
 * that is open or by setting m_signalled, which makes ask() answer for itself.
 */
#include "app/views/QuitGuard.h"

#include "base/views/WindowModal.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>

namespace pellora {

namespace {

Q_LOGGING_CATEGORY(lcQuit, "pellora.app.quit")

void logUnsavedChanges(const QuitSaveFailure& failure)
{
    if (failure.everyNoteLost)
        qCWarning(lcQuit, "Quitting on a termination signal with the notes file gone and not made again: %s",
                  qPrintable(failure.message));
    else
        qCWarning(lcQuit, "Quitting on a termination signal with changes that couldn't be saved: %s",
                  qPrintable(failure.message));
}

} // namespace

// Keeps the failure beside its answer so that a signal arriving later can still log it. The shared
// pointer also serves as the question's identity.
struct QuitGuard::OpenQuestion {
    QuitSaveFailure failure;
    std::function<void(bool tryAgain)> answer;
};

QuitGuard::QuitGuard(ModelContainerResult store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_ask([this](const QuitSaveFailure& failure, std::function<void(bool)> answer) {
        askTryAgainWithDialog(failure, this, std::move(answer));
    })
{
}

void QuitGuard::quitApplication()
{
    if (m_quitting)
        return;
    m_quitting = true;
    if (!m_store.isOpen()) {
        finishQuitting();
        return;
    }
    // The callbacks may run after the guard is gone; they then do nothing.
    QPointer<QuitGuard> self(this);
    saveBeforeQuitting(
        saveAttemptFor(m_store.container->mainContext()),
        [self](const QuitSaveFailure& failure, std::function<void(bool)> answer) {
            if (self)
                self->ask(failure, std::move(answer));
        },
        [self](bool) {
            if (self)
                self->finishQuitting();
        });
}

void QuitGuard::quitOnTerminationSignal()
{
    // Set before anything else: if a quit is already saving, quitApplication() below returns at
    // once, and this flag is what stops a later failure from waiting for an answer.
    m_signalled = true;
    // Emptying m_question first makes a late answer from the box fail its comparison in ask(), so
    // the question is answered once.
    if (const std::shared_ptr<OpenQuestion> question = std::exchange(m_question, nullptr)) {
        // Answered as "Quit Anyway"; the box goes with the other windows.
        logUnsavedChanges(question->failure);
        question->answer(false);
        return;
    }
    quitApplication();
}

void QuitGuard::ask(const QuitSaveFailure& failure, std::function<void(bool tryAgain)> answer)
{
    if (m_signalled) {
        logUnsavedChanges(failure);
        answer(false);
        return;
    }
    auto question = std::make_shared<OpenQuestion>(OpenQuestion { failure, std::move(answer) });
    // Stored before m_ask runs, since a replacement may answer on the spot and the callback
    // compares against it.
    m_question = question;
    QPointer<QuitGuard> self(this);
    m_ask(failure, [self, question](bool tryAgain) {
        // A signal may have answered first.
        if (!self || self->m_question != question)
            return;
        // Cleared before answering: trying again can fail again and store a new question, which a
        // later reset would wipe out.
        self->m_question.reset();
        question->answer(tryAgain);
    });
}

void QuitGuard::finishQuitting()
{
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

QMessageBox* QuitGuard::askTryAgainWithDialog(const QuitSaveFailure& failure, QObject* owner,
                                              std::function<void(bool tryAgain)> answer)
{
    Question question;
    question.windowTitle = QObject::tr("Pellora AI");
    question.text = QObject::tr("Couldn't Save Your Notes");
    question.informativeText = quitLossExplanation(failure);
    question.action = QObject::tr("Quit Anyway");
    question.actionDescription = failure.everyNoteLost ? QObject::tr("Quits and loses all your notes")
                                                       : QObject::tr("Quits without saving the latest changes");
    question.keep = QObject::tr("Try Again");
    question.keepDescription = QObject::tr("Tries to save your notes again");
    question.keepRole = QMessageBox::AcceptRole;
    // The box reports whether its action was chosen, the reverse of what the caller wants: "Quit
    // Anyway" gives true here and tryAgain = false.
    QMessageBox* box = askQuestion(nullptr, question, owner, [answer = std::move(answer)](bool quitAnyway) {
        answer(!quitAnyway);
    });
    closeWithOwner(box, owner);
    return box;
}

} // namespace pellora
