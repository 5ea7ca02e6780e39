#include "base/ImageReading.h"

#include "base/JpegFrameHeader.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// Before main, while the process has one thread: the limit is a plain process-wide value that
// every decoding reads. Qt counts it in whole MiB: rounded down it would refuse an image the
// bound allows (8000 × 8000 at 8 bytes a pixel is 488.3 MiB).
const bool allocationLimitRaised = [] {
    QImageReader::setAllocationLimit(int((maxDecodedBytes + mebibyte - 1) / mebibyte));
    return true;
}();

qint64 pixelsOf(QSize size)
{
    return qint64(size.width()) * qint64(size.height());
}

// The most pixels an image decoded into `format` may have: the bound, or fewer when a pixel of
// that format, with what the decoder keeps beside it for each (`decoderBytesPerPixel`), takes
// more than maxDecodedBytes allows for each.
qint64 pixelBoundFor(QImage::Format format, double decoderBytesPerPixel = 0)
{
    const int bits = format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
    const double bytesPerPixel = double(std::max(1, (bits + 7) / 8)) + decoderBytesPerPixel;
    return std::min(maxDecodedPixels, qint64(double(maxDecodedBytes) / bytesPerPixel));
}

ImageReadFailure tooLarge(qint64 pixelBound)
{
    return ImageReadFailure{ImageReadFailure::Kind::tooLarge, pixelBound / 1'000'000};
}

// What the decoder of the image `reader` is set up for keeps besides the decoded pixels, a pixel.
double decoderBytesPerPixel(QImageReader& reader)
{
    const QByteArray format = reader.format();
    if ((format != "jpeg" && format != "jpg") || reader.device() == nullptr)
        return 0;
    const std::optional<JpegFrameHeader> frame = readJpegFrameHeader(*reader.device());
    if (!frame || !frame->buffersWholeImage || frame->size.isEmpty())
        return 0;
    return double(frame->coefficientBytes) / double(pixelsOf(frame->size));
}

} // namespace

QString imageNotAddedSentence(const QString& subject, const ImageReadFailure& failure)
{
    if (failure.kind == ImageReadFailure::Kind::tooLarge) {
        return QStringLiteral("%1 wasn't added: the image is larger than %2 megapixels.")
            .arg(subject)
            .arg(failure.megapixelBound);
    }
    return QStringLiteral("%1 wasn't added: it couldn't be read as an image.").arg(subject);
}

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

std::optional<QSize> boundedImageSize(QImageReader& reader, ImageReadFailure* failure)
{
    Q_UNUSED(allocationLimitRaised);
    const auto fail = [failure](ImageReadFailure why) -> std::optional<QSize> {
        if (failure != nullptr)
            *failure = why;
        return std::nullopt;
    };
    // Before the handler reads the header: the frame header is read from the image's start.
    const double decoderBytes = decoderBytesPerPixel(reader);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return fail(ImageReadFailure{});
    const qint64 bound = pixelBoundFor(reader.imageFormat(), decoderBytes);
    if (pixelsOf(declared) > bound)
        return fail(tooLarge(bound));
    return declared;
}

std::optional<QImage> readImage(QImageReader& reader, const ImageReadSize& size, ImageReadFailure* failure)
{
    const auto fail = [failure](ImageReadFailure why) -> std::optional<QImage> {
        if (failure != nullptr)
            *failure = why;
        return std::nullopt;
    };
    reader.setAutoTransform(true);
    ImageReadFailure unbounded;
    const std::optional<QSize> declared = boundedImageSize(reader, &unbounded);
    if (!declared && unbounded.kind == ImageReadFailure::Kind::tooLarge)
        return fail(unbounded);
    if (declared) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        if (const QSize scaled = size.scaledSizeFor(*declared, turned); scaled.isValid())
            reader.setScaledSize(scaled);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(ImageReadFailure {});
    // A format that declared no size is held to the bound once decoded (Qt's allocation limit
    // held it while decoding).
    if (!declared) {
        const qint64 bound = pixelBoundFor(image.format());
        if (pixelsOf(image.size()) > bound)
            return fail(tooLarge(bound));
        // The orientation is applied already: the width is the one shown.
        if (const QSize scaled = size.scaledSizeFor(image.size(), false); scaled.isValid())
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

std::optional<QImage> readImageData(const QByteArray& bytes, const ImageReadSize& size, ImageReadFailure* failure)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readImage(reader, size, failure);
}

} // namespace pellora
