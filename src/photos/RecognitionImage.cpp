/*
 * Decodes images from memory or from a file through the shared readImage, and lays transparent
 * images on white.
 */
#include "photos/RecognitionImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace pellora {

std::optional<QImage> decodeImage(const QByteArray& data, int maxWidth)
{
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readImage(reader, ImageReadSize { maxWidth, 0 });
}

std::optional<QImage> loadImageFile(const QString& path, const ImageReadSize& size, ImageReadFailure* failure)
{
    QImageReader reader(path);
    // The content decides the format, so a PNG named .jpg is still read.
    reader.setDecideFormatFromContent(true);
    return readImage(reader, size, failure);
}

QImage opaqueOnWhite(const QImage& image)
{
    if (image.isNull())
        return {};
    // Without alpha only the pixel format changes, so both paths return RGB888.
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    // Ends painting before flat is returned, so no painter is still active on it.
    painter.end();
    return flat;
}

} // namespace pellora
