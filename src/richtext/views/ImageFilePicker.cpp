#include "richtext/views/ImageFilePicker.h"

#include "richtext/editing/ImageAttachments.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

namespace pellora {

std::optional<QImage> chooseImageForInsertion(QWidget* parent)
{
    QFileDialog dialog(parent, QObject::tr("Choose an image to insert into the note"),
                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), insertableImageFilter());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QObject::tr("Insert"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QImageReader reader(dialog.selectedFiles().constFirst());
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace pellora
