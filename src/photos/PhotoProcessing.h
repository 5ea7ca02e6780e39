#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace pellora {

// What an attached photo stores. Sizes are in pixels. (The passages of its recognised text are
// cut by store/chunking/PhotoChunks.)

// The stored image: the picked image shrunk to fit this square, as JPEG of this quality.
inline constexpr int storedImageMaxDimension = 2048;
inline constexpr double storedImageQuality = 0.8;
// The thumbnail, made from the picked image itself (not the stored copy).
inline constexpr int thumbnailMaxDimension = 200;
inline constexpr double thumbnailQuality = 0.6;
// The text capture recognises the picked image at full size, encoded at this quality.
inline constexpr double captureQuality = 0.8;

// The image itself (sharing its pixels, not a copy) when neither side exceeds maxDimension;
// otherwise a smoothly scaled copy whose longer side is maxDimension, aspect ratio kept (sides
// rounded to whole pixels, at least 1).
QImage downscaledImage(const QImage& image, double maxDimension);

// JPEG bytes at a quality from 0 to 1, transparency laid on white; none for a null image or
// when encoding fails.
std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor);

} // namespace pellora
