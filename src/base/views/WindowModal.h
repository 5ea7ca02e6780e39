#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QFileDialog;
class QObject;
class QWidget;

namespace pellora {

// How every dialog, sheet and message box of the app is shown: with open(), never exec(), so no
// nested event loop runs under the code that asked (whose object may be deleted meanwhile);
// window-modal over its parent's window, and deleted once closed. A dialog is a child of the
// widget that asked for it, so it goes when that widget goes; what it reports is connected with
// a receiver as the connection's context, so a receiver deleted meanwhile is simply not called.
void openWindowModal(QDialog* dialog);

// For a dialog that cannot be its owner's child (one that must outlive every window): closed,
// without reporting anything, when `owner` is destroyed.
void closeWithOwner(QDialog* dialog, QObject* owner);

// Opens a file dialog as above; `chosen` gets the picked file, or an empty path when the user
// cancelled, once the dialog has closed and only while the dialog's parent exists.
void openFileDialog(QFileDialog* dialog, std::function<void(const QString& path)> chosen);

// A question with one button that carries a step out and one that leaves things as they are.
struct Question {
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString windowTitle;
    QString text;
    QString informativeText;
    QString action;
    QString actionDescription; // for screen readers; none when empty
    QMessageBox::ButtonRole actionRole = QMessageBox::DestructiveRole;
    bool actionIsDefault = false; // otherwise Return chooses the other button
    // The other button, which Escape presses too; the standard Cancel when empty.
    QString keep;
    QString keepDescription;
    QMessageBox::ButtonRole keepRole = QMessageBox::RejectRole;
};

// Asks `question` over `parent` (none: a free-standing box) as above: `answered(true)` when the
// user chose the action, `answered(false)` for the other button or a closed box. Called only while
// `receiver` exists. The texts are shown as plain text. Returns the open box.
QMessageBox* askQuestion(QWidget* parent, const Question& question, const QObject* receiver,
                         std::function<void(bool chosen)> answered);

// Tells the user something, with an OK button, as above. Returns the open box.
QMessageBox* showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& windowTitle, const QString& text,
                         const QString& informativeText = {});

} // namespace pellora
