#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace pellora {

// Decoding images that come from outside (picked files, stored photos) before anything reads
// their pixels.

// Images with more pixels than this are refused before their pixels are allocated, whatever
// their header claims about the encoded size. (Qt's own limit of 256 MB allows the same.)
inline constexpr qint64 maxDecodedPixels = 64'000'000;

// The image in the bytes with its orientation tag applied; none when the bytes are no image Qt
// can decode or the image is larger than maxDecodedPixels. With a `maxWidth` the image comes
// no wider than that (as shown, after its orientation; never enlarged): a JPEG is then decoded
// straight at the smaller size.
std::optional<QImage> decodeImage(const QByteArray& data, int maxWidth = 0);
// Why an image did not decode.
enum class ImageDecodeFailure { notAnImage, tooLarge };
// The same for a file on disk; `failure` (when given) says why there is none.
std::optional<QImage> loadImageFile(const QString& path, ImageDecodeFailure* failure = nullptr);

// The image without transparency: what shows through is white, as on a page. RGB, 8 bits a
// channel. An image without an alpha channel is only converted.
QImage opaqueOnWhite(const QImage& image);

} // namespace pellora
