#include "photos/PreparedPhoto.h"

#include "photos/PhotoProcessing.h"
#include "photos/RecognitionImage.h"

#include <QFileInfo>

namespace pellora {

PreparedPhoto preparePhoto(const QImage& image)
{
    PreparedPhoto prepared;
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
    const QString name = QFileInfo(path).fileName();
    if (failure.kind == ImageReadFailure::Kind::tooLarge) {
        return { std::nullopt, QStringLiteral("“%1” wasn't added: the image is larger than %2 megapixels.")
                                   .arg(name)
                                   .arg(failure.megapixelBound) };
    }
    return { std::nullopt, QStringLiteral("“%1” wasn't added: it couldn't be read as an image.").arg(name) };
}

} // namespace pellora
