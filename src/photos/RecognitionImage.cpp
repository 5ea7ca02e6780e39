#include "photos/RecognitionImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace pellora {

namespace {

std::optional<QImage> read(QImageReader& reader, ImageDecodeFailure* failure = nullptr)
{
    const auto fail = [failure](ImageDecodeFailure why) -> std::optional<QImage> {
        if (failure != nullptr)
            *failure = why;
        return std::nullopt;
    };
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * qint64(declared.height()) > maxDecodedPixels)
        return fail(ImageDecodeFailure::tooLarge);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(ImageDecodeFailure::notAnImage);
    if (qint64(image.width()) * qint64(image.height()) > maxDecodedPixels)
        return fail(ImageDecodeFailure::tooLarge);
    return image;
}

} // namespace

std::optional<QImage> decodeImage(const QByteArray& data, int maxWidth)
{
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize stored = reader.size();
    if (maxWidth > 0 && stored.isValid()) {
        // The scaled size is the stored one's: a quarter turn swaps what is shown as the width.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const int shownWidth = turned ? stored.height() : stored.width();
        if (shownWidth > maxWidth) {
            const double factor = double(maxWidth) / shownWidth;
            reader.setScaledSize(QSize(std::max(1, int(stored.width() * factor)), std::max(1, int(stored.height() * factor))));
        }
    }
    return read(reader);
}

std::optional<QImage> loadImageFile(const QString& path, ImageDecodeFailure* failure)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return read(reader, failure);
}

QImage opaqueOnWhite(const QImage& image)
{
    if (image.isNull())
        return {};
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace pellora
