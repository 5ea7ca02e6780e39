#include "richtext/views/ImageFilePicker.h"

#include "base/views/WindowModal.h"
#include "richtext/editing/ImageAttachments.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

namespace pellora {

QFileDialog* chooseImageForInsertion(QWidget* parent, std::function<void(const QImage& image)> chosen)
{
    auto* dialog = new QFileDialog(parent, QObject::tr("Choose an image to insert into the note"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   insertableImageFilter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QObject::tr("Insert"));
    openFileDialog(dialog, [chosen = std::move(chosen)](const QString& path) {
        if (path.isEmpty())
            return;
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull())
            chosen(image);
    });
    return dialog;
}

} // namespace pellora
