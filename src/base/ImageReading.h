#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <optional>

namespace pellora {

// Reading images that come from outside (picked files, stored photos, pasted images, pictures in
// a body, the note list's thumbnails) within one bound on their size, whatever their header
// claims, at the size their use needs. The size is read from the header before any pixel is
// decoded.

// Images with more pixels than this are refused before their pixels are allocated. A 48-megapixel
// phone photo and an 8000 × 8000 scan are read.
inline constexpr qint64 maxDecodedPixels = 64'000'000;
// The most memory one decoding may take: every format Qt decodes 8- or 16-bit channels into (up to
// 8 bytes a pixel) at maxDecodedPixels. Qt's own, smaller limit (128 MB) would refuse a camera
// photo before our bound is reached, so the process's limit is raised to this one (in whole MiB,
// rounded up) when this library loads (QImageReader::setAllocationLimit is process-wide). A
// progressive JPEG's decoder keeps every coefficient of the image (2 bytes a sample, whatever size
// it is decoded at): they are counted in this bound too.
inline constexpr qint64 maxDecodedBytes = maxDecodedPixels * 8;

// Why an image was not read.
struct ImageReadFailure {
    enum class Kind { notAnImage, tooLarge };
    Kind kind = Kind::notAnImage;
    // With tooLarge: the most megapixels an image of its kind may have (fewer than the bound for
    // formats of more than 8 bytes a pixel, such as floating-point TIFF, or progressive JPEGs).
    qint64 megapixelBound = maxDecodedPixels / 1'000'000;
};

// The sentence telling the user that `subject` (a quoted file name, or words such as "The pasted
// image") wasn't added, and why: "“photo.jpg” wasn't added: the image is larger than 64 megapixels."
QString imageNotAddedSentence(const QString& subject, const ImageReadFailure& failure);

// The size an image is decoded at; never enlarged. A JPEG is decoded straight at the smaller size,
// other formats are scaled right after decoding.
struct ImageReadSize {
    int maxWidth = 0; // as shown, after the orientation tag is applied; 0: any
    int maxSide = 0;  // both sides within this square, the longer side at it; 0: any

    // The scaled size to ask `reader` for, in the stored orientation; invalid when the image fits.
    QSize scaledSizeFor(QSize stored, bool quarterTurned) const;
};

// The size the header of the image `reader` is set up for states (stored orientation), read
// without decoding any pixel; none when the header states no size Qt can read, or one beyond the
// bound, and `failure` (when given) then says which.
std::optional<QSize> boundedImageSize(QImageReader& reader, ImageReadFailure* failure = nullptr);

// Reads the image `reader` is set up for (device or file, format decided by the caller) with its
// orientation tag applied. None when it is no image Qt can decode or it is beyond the bound, and
// `failure` (when given) then says which.
std::optional<QImage> readImage(QImageReader& reader, const ImageReadSize& size = {},
                                ImageReadFailure* failure = nullptr);

// The same for image bytes, their format found from their content.
std::optional<QImage> readImageData(const QByteArray& bytes, const ImageReadSize& size = {},
                                    ImageReadFailure* failure = nullptr);

} // namespace pellora
