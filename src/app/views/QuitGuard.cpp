#include "app/views/QuitGuard.h"

#include "app/FinalSave.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcQuit, "pellora.app.quit")
}

QuitGuard::QuitGuard(ModelContainerResult store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_ask(&QuitGuard::askTryAgainWithDialog)
{
}

void QuitGuard::quitApplication()
{
    if (m_quitting)
        return;
    m_quitting = true;
    if (m_store.isOpen())
        saveBeforeQuitting(saveAttemptFor(m_store.container->mainContext()),
                           [this](const QString& message) { return askUnlessSignalled(message); });
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void QuitGuard::quitOnTerminationSignal()
{
    m_signalled = true;
    if (m_quitting) {
        // The quit's question is open in its own event loop: ending every loop closes it, and
        // the quit goes on without an answer.
        QCoreApplication::exit(0);
        return;
    }
    quitApplication();
}

bool QuitGuard::askUnlessSignalled(const QString& message)
{
    const bool tryAgain = !m_signalled && m_ask(message);
    if (!m_signalled)
        return tryAgain;
    qCWarning(lcQuit, "Quitting on a termination signal with changes that couldn't be saved: %s", qPrintable(message));
    return false;
}

bool QuitGuard::askTryAgainWithDialog(const QString& message)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QObject::tr("Pellora AI"));
    box.setText(QObject::tr("Couldn't Save Your Notes"));
    box.setInformativeText(QObject::tr("Your latest changes haven't been saved. If you quit now, they will be lost.")
                           + QStringLiteral("\n\n") + message);
    box.setTextFormat(Qt::PlainText);
    QPushButton* tryAgain = box.addButton(QObject::tr("Try Again"), QMessageBox::AcceptRole);
    tryAgain->setAccessibleDescription(QObject::tr("Tries to save your notes again"));
    QPushButton* quitAnyway = box.addButton(QObject::tr("Quit Anyway"), QMessageBox::DestructiveRole);
    quitAnyway->setAccessibleDescription(QObject::tr("Quits without saving the latest changes"));
    box.setDefaultButton(tryAgain);
    box.exec();
    return box.clickedButton() != quitAnyway;
}

} // namespace pellora
