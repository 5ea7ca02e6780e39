#include "richtext/views/ImageFilePicker.h"

#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "base/views/WindowModal.h"
#include "richtext/editing/ImageAttachments.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QThreadPool>

namespace pellora {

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
    openFileDialog(dialog, [receiver, chosen = std::move(chosen)](const QString& path) {
        if (path.isEmpty())
            return;
        // Read on the shared pool, at the width a body shows it: a camera photo takes a moment.
        whenFinished(receiver, runOnPool(*QThreadPool::globalInstance(), [path] { return readInsertableImage(path); }),
                     [chosen](const QFuture<std::optional<QImage>>& read) {
                         if (read.resultCount() > 0 && read.resultAt(0))
                             chosen(*read.resultAt(0));
                     });
    });
    return dialog;
}

} // namespace pellora
