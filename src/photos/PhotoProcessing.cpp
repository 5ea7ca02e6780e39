#include "photos/PhotoProcessing.h"

#include "photos/RecognitionImage.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace pellora {

QImage downscaledImage(const QImage& image, double maxDimension)
{
    const double w = image.width();
    const double h = image.height();
    if (image.isNull() || (w <= maxDimension && h <= maxDimension))
        return image;
    const double scale = std::min(maxDimension / w, maxDimension / h);
    const int newWidth = std::max(1, static_cast<int>(std::lround(w * scale)));
    const int newHeight = std::max(1, static_cast<int>(std::lround(h * scale)));
    return image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(static_cast<int>(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100.0)));
    // JPEG has no alpha: without this, transparent pixels would come out in whatever colour
    // they happen to hold, often black, hiding dark text.
    if (!writer.write(opaqueOnWhite(image)) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace pellora
