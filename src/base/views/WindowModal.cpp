/*
 * Builds dialogs and message boxes, opens them without blocking, and hands their outcome to a
 * callback. The message box functions get a prepared box from makeBox, add their buttons and
 * connections, and then pass it to openWindowModal, which the file dialog path ends in too.
 * Connections are made before opening, because control returns to the caller while the dialog is
 * still on screen.
 */
#include "base/views/WindowModal.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

namespace pellora {

namespace {

QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& windowTitle, const QString& text,
                     const QString& informativeText)
{
    auto* box = new QMessageBox(icon, windowTitle, text, QMessageBox::NoButton, parent);
    box->setInformativeText(informativeText);
    // Note titles and store messages appear in these texts: never read as markup.
    box->setTextFormat(Qt::PlainText);
    // The informative text has its own label inside the box, which exists only once a non-empty
    // text was set. The lookup therefore follows setInformativeText and may find nothing.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

// The dialog must be on the heap, and a caller must not keep a plain pointer to it past closing.
// Deletion is posted to the event loop, so handlers of finished can still read the dialog's state.
void openWindowModal(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void closeWithOwner(QDialog* dialog, QObject* owner)
{
    // Hidden and deleted without closing: a closed dialog would report a result, and the owner's
    // own connections are still live while it announces its end.
    QObject::connect(owner, &QObject::destroyed, dialog, [dialog] {
        dialog->hide();
        dialog->deleteLater();
    });
}

void openFileDialog(QFileDialog* dialog, std::function<void(const QString& path)> chosen)
{
    // A dialog without a parent serves as its own context, which keeps the callback connected for
    // as long as the dialog lives.
    const QObject* receiver = dialog->parentWidget() != nullptr ? static_cast<QObject*>(dialog->parentWidget()) : dialog;
    QObject::connect(dialog, &QDialog::finished, receiver, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? files.constFirst() : QString());
    });
    openWindowModal(dialog);
}

QMessageBox* askQuestion(QWidget* parent, const Question& question, const QObject* receiver,
                         std::function<void(bool chosen)> answered)
{
    QMessageBox* box = makeBox(parent, question.icon, question.windowTitle, question.text, question.informativeText);
    QPushButton* action = box->addButton(question.action, question.actionRole);
    if (!question.actionDescription.isEmpty())
        action->setAccessibleDescription(question.actionDescription);
    QPushButton* keep = question.keep.isEmpty() ? box->addButton(QMessageBox::Cancel)
                                                : box->addButton(question.keep, question.keepRole);
    if (!question.keepDescription.isEmpty())
        keep->setAccessibleDescription(question.keepDescription);
    // Closing the box or pressing Escape counts as clicking this button, so both reach the
    // callback as false.
    box->setEscapeButton(keep);
    box->setDefaultButton(question.actionIsDefault ? action : keep);
    // Compares the clicked button itself, because the result code of a box with custom buttons
    // does not identify the choice reliably.
    QObject::connect(box, &QDialog::finished, receiver, [box, action, answered = std::move(answered)] {
        answered(box->clickedButton() == action);
    });
    openWindowModal(box);
    return box;
}

QMessageBox* showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& windowTitle, const QString& text,
                         const QString& informativeText)
{
    QMessageBox* box = makeBox(parent, icon, windowTitle, text, informativeText);
    box->addButton(QMessageBox::Ok);
    openWindowModal(box);
    return box;
}

} // namespace pellora
