#include "base/ImageReading.h"

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

// Before main, while the process has one thread: the limit is a plain process-wide value that
// every decoding reads.
const bool allocationLimitRaised = [] {
    QImageReader::setAllocationLimit(int(maxDecodedBytes / (1024 * 1024)));
    return true;
}();

qint64 pixelsOf(QSize size)
{
    return qint64(size.width()) * qint64(size.height());
}

// The most pixels an image decoded into `format` may have: the bound, or fewer when a pixel of
// that format takes more than maxDecodedBytes allows for each.
qint64 pixelBoundFor(QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
    const qint64 bytesPerPixel = std::max<qint64>(1, (bits + 7) / 8);
    return std::min(maxDecodedPixels, maxDecodedBytes / bytesPerPixel);
}

} // namespace

QSize ImageReadSize::scaledSizeFor(QSize stored, bool quarterTurned) const
{
    if (!stored.isValid() || stored.isEmpty())
        return {};
    double factor = 1.0;
    if (maxWidth > 0) {
        const int shownWidth = quarterTurned ? stored.height() : stored.width();
        factor = std::min(factor, double(maxWidth) / shownWidth);
    }
    if (maxSide > 0)
        factor = std::min({ factor, double(maxSide) / stored.width(), double(maxSide) / stored.height() });
    if (factor >= 1.0)
        return {};
    // Rounded as photos/PhotoProcessing's downscaledImage rounds, so an image decoded to fit a
    // square is not scaled again by it.
    return QSize(std::max(1, int(std::lround(stored.width() * factor))),
                 std::max(1, int(std::lround(stored.height() * factor))));
}

std::optional<QImage> readImage(QImageReader& reader, const ImageReadSize& size, ImageReadFailure* failure)
{
    Q_UNUSED(allocationLimitRaised);
    const auto fail = [failure](ImageReadFailure why) -> std::optional<QImage> {
        if (failure != nullptr)
            *failure = why;
        return std::nullopt;
    };
    const auto tooLarge = [](qint64 pixelBound) {
        return ImageReadFailure { ImageReadFailure::Kind::tooLarge, pixelBound / 1'000'000 };
    };
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid()) {
        const qint64 bound = pixelBoundFor(reader.imageFormat());
        if (pixelsOf(declared) > bound)
            return fail(tooLarge(bound));
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        if (const QSize scaled = size.scaledSizeFor(declared, turned); scaled.isValid())
            reader.setScaledSize(scaled);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(ImageReadFailure {});
    // A format that declared no size is held to the bound once decoded.
    if (!declared.isValid()) {
        const qint64 bound = pixelBoundFor(image.format());
        if (pixelsOf(image.size()) > bound)
            return fail(tooLarge(bound));
        // The orientation is applied already: the width is the one shown.
        if (const QSize scaled = size.scaledSizeFor(image.size(), false); scaled.isValid())
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace pellora
