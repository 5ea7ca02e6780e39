/*
 * Turns images into body attachments that are shown no wider than the maximum width. An inserted
 * image is scaled and encoded at once, while a pasted one keeps its bytes and gets only a smaller
 * shown size, so pasting needs no decoding. The costly redraw of such a paste is a separate step,
 * shrinkWideAttachment, and isWiderThanShown tells from the header whether that step has to
 * decode.
 */
#include "richtext/editing/ImageAttachments.h"

#include "base/ImageReading.h"
#include "richtext/BodyConventions.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace pellora {

namespace {

// Encodes into memory and returns empty bytes when the writer fails, which is how callers detect
// failure. A negative quality leaves the writer's default in place.
QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

QImage scaledToMaxWidth(const QImage& image)
{
    if (image.width() <= kMaxImageWidth)
        return image;
    // The height follows the width's ratio but never drops below 1: at a maximum of 500, an image
    // of 2000 by 1 gives 0.25, which rounds to 0 and is raised to 1.
    const int height = std::max(1, int(std::lround(image.height() * kMaxImageWidth / image.width())));
    return image.scaled(int(kMaxImageWidth), height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TextAttachment makeImageAttachment(const QImage& source)
{
    TextAttachment attachment;
    if (source.isNull())
        return attachment;
    const QImage image = scaledToMaxWidth(source);
    attachment.width = image.width();
    attachment.height = image.height();
    // JPEG cannot store transparency, so an image with an alpha channel goes to PNG.
    if (image.hasAlphaChannel()) {
        attachment.contents = encode(image, "png");
        attachment.fileName = pngImageFileName();
    } else {
        attachment.contents = encode(image.convertToFormat(QImage::Format_RGB32), "jpeg", 85);
        attachment.fileName = jpegImageFileName();
    }
    if (attachment.contents.isEmpty()) {
        attachment.contents = encode(image, "tiff");
        // The file name is set only when there are bytes to go with it. The width and height stay
        // set even if every encoding failed.
        attachment.fileName = attachment.contents.isEmpty() ? QString() : tiffImageFileName();
    }
    return attachment;
}

std::optional<TextAttachment> pastedImageAttachment(const QByteArray& bytes, ImageReadFailure* failure)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The bytes carry no file name or extension, so the format is found from the content.
    reader.setDecideFormatFromContent(true);
    const std::optional<QSize> size = boundedImageSize(reader, failure);
    if (!size)
        return std::nullopt;
    TextAttachment attachment;
    attachment.contents = bytes;
    attachment.fileName = pngImageFileName();
    attachment.width = size->width();
    attachment.height = size->height();
    if (attachment.width > kMaxImageWidth) {
        // The height must be computed before the width is overwritten. An image of 1000 by 600
        // becomes 300 high and then 500 wide; in the other order the ratio would be 1.
        attachment.height = attachment.height * kMaxImageWidth / attachment.width;
        attachment.width = kMaxImageWidth;
    }
    return attachment;
}

bool isWiderThanShown(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    const QSize size = QImageReader(&buffer).size();
    // An unreadable size counts as wide, since the header then cannot rule out that decoding is
    // needed.
    return !size.isValid() || size.width() > kMaxImageWidth;
}

bool shrinkWideAttachment(TextAttachment& attachment)
{
    QBuffer buffer;
    buffer.setData(attachment.contents);
    const QSize size = QImageReader(&buffer).size(); // the header only: most images need no decoding
    if (size.isValid() && size.width() <= kMaxImageWidth)
        return false;
    const std::optional<QImage> image = readImageData(attachment.contents, ImageReadSize{int(kMaxImageWidth), 0});
    // The image is requested at the maximum width, so a known header width decides here: an image
    // of 2000 decoded at 500 still counts as wide and is replaced.
    if (!image || (size.isValid() ? size.width() : image->width()) <= kMaxImageWidth)
        return false;
    const QImage scaled = scaledToMaxWidth(*image);
    // Contents, name and shown size are replaced together so that they keep describing the same
    // image.
    attachment.contents = encode(scaled, "tiff");
    attachment.fileName = tiffImageFileName();
    attachment.width = scaled.width();
    attachment.height = scaled.height();
    return true;
}

std::optional<QImage> readInsertableImage(const QString& path, ImageReadFailure* failure)
{
    QImageReader reader(path);
    return readImage(reader, ImageReadSize { int(kMaxImageWidth), 0 }, failure);
}

QString insertableImageFilter()
{
    QStringList patterns{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                         QStringLiteral("*.tif"), QStringLiteral("*.tiff")};
    // HEIC support comes from an optional image plugin, so the list is asked for at run time.
    // Either name being readable adds both patterns.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    if (readable.contains("heic") || readable.contains("heif")) {
        patterns << QStringLiteral("*.heic") << QStringLiteral("*.heif");
    }
    return QStringLiteral("Images (%1)").arg(patterns.join(u' '));
}

} // namespace pellora
