/*
 * Opens a file dialog, reads the picked image on a pool thread and hands it to the caller's
 * callback, or shows a message when it cannot be read. Control returns at once with the dialog,
 * and the rest follows in two steps: the dialog reports a path, then the finished read is
 * delivered to the receiver object.
 */
#include "richtext/views/ImageFilePicker.h"

#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "base/views/WindowModal.h"
#include "richtext/editing/ImageAttachments.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

namespace pellora {

namespace {

// Carries both outcomes of a read back from the worker in one value; `failure` counts only when
// `image` is empty.
struct InsertableImage {
    std::optional<QImage> image;
    ImageReadFailure failure;
};

} // namespace

QFileDialog* chooseImageForInsertion(QWidget* parent, std::function<void(const QImage& image)> chosen)
{
    auto* dialog = new QFileDialog(parent, QObject::tr("Choose an image to insert into the note"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   insertableImageFilter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QObject::tr("Insert"));
    // The callback runs only while `parent` exists (it is the connection's receiver).
    QObject* receiver = parent != nullptr ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    openFileDialog(dialog, [parent, receiver, chosen = std::move(chosen)](const QString& path) {
        if (path.isEmpty())
            return;
        // Read on the shared pool, at the width a body shows it: a camera photo takes a moment.
        const auto readFile = [path] {
            InsertableImage read;
            read.image = readInsertableImage(path, &read.failure);
            return read;
        };
        // Both lambdas hold their own copy of `path`, because the reference handed to this
        // callback may have ended before the pool runs the read or the result is delivered.
        whenFinished(receiver, runOnPool(*QThreadPool::globalInstance(), readFile),
                     [parent, path, chosen](const QFuture<InsertableImage>& done) {
                         // A future can finish without a result, for instance when cancelled, and
                         // resultAt(0) needs one to exist.
                         if (done.resultCount() == 0)
                             return;
                         const InsertableImage& read = done.resultAt(0);
                         if (read.image) {
                             chosen(*read.image);
                             return;
                         }
                         // In the words a refused photo import uses.
                         showMessage(parent, QMessageBox::Warning, QObject::tr("Image Not Inserted"),
                                     imageNotAddedSentence(QStringLiteral("“%1”").arg(QFileInfo(path).fileName()),
                                                           read.failure));
                     });
    });
    return dialog;
}

} // namespace pellora
