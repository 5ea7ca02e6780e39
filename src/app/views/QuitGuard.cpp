#include "app/views/QuitGuard.h"

#include "base/views/WindowModal.h"

#include <QApplication>
#include <QPointer>

namespace pellora {

QuitGuard::QuitGuard(ModelContainerResult store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_ask([this](const QString& message, std::function<void(bool)> answer) {
        askTryAgainWithDialog(message, this, std::move(answer));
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
    QPointer<QuitGuard> self(this);
    saveBeforeQuitting(saveAttemptFor(m_store.container->mainContext()), m_ask, [self](bool) {
        if (self)
            self->finishQuitting();
    });
}

void QuitGuard::finishQuitting()
{
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

QMessageBox* QuitGuard::askTryAgainWithDialog(const QString& message, QObject* owner,
                                              std::function<void(bool tryAgain)> answer)
{
    Question question;
    question.windowTitle = QObject::tr("Pellora AI");
    question.text = QObject::tr("Couldn't Save Your Notes");
    question.informativeText =
        QObject::tr("Your latest changes haven't been saved. If you quit now, they will be lost.") + QStringLiteral("\n\n")
        + message;
    question.action = QObject::tr("Quit Anyway");
    question.actionDescription = QObject::tr("Quits without saving the latest changes");
    question.keep = QObject::tr("Try Again");
    question.keepDescription = QObject::tr("Tries to save your notes again");
    question.keepRole = QMessageBox::AcceptRole;
    QMessageBox* box = askQuestion(nullptr, question, owner, [answer = std::move(answer)](bool quitAnyway) {
        answer(!quitAnyway);
    });
    closeWithOwner(box, owner);
    return box;
}

} // namespace pellora
