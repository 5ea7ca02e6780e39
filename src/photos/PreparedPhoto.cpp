/*
 * Turns a picked image file into the encoded bytes a photo stores plus a small preview, or into a
 * sentence that names the file and why it was refused.
 */
#include "photos/PreparedPhoto.h"

#include "photos/PhotoProcessing.h"
#include "photos/RecognitionImage.h"

#include <QFileInfo>

namespace pellora {

PreparedPhoto preparePhoto(const QImage& image)
{
    PreparedPhoto prepared;
    // A 4000 × 3000 image gives a 200 × 150 preview and a 2048 × 1536 stored copy.
    prepared.preview = downscaledImage(image, thumbnailMaxDimension);
    prepared.imageData = jpegData(downscaledImage(image, storedImageMaxDimension), storedImageQuality);
    prepared.thumbnailData = jpegData(prepared.preview, thumbnailQuality);
    return prepared;
}

PhotoLoad loadPreparedPhoto(const QString& path)
{
    // Decoded no larger than the stored image: a camera photo's full-size pixels are never made.
    ImageReadFailure failure;
    const std::optional<QImage> image = loadImageFile(path, ImageReadSize { 0, storedImageMaxDimension }, &failure);
    if (image)
        return { preparePhoto(*image), {} };
    return { std::nullopt, imageNotAddedSentence(QStringLiteral("“%1”").arg(QFileInfo(path).fileName()), failure) };
}

} // namespace pellora
