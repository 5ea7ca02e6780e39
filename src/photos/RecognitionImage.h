#pragma once

#include "base/ImageReading.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace pellora {

// Decoding images that come from outside (picked files, stored photos) before anything reads
// their pixels, within the bound of base/ImageReading.h (maxDecodedPixels).

// The image in the bytes with its orientation tag applied; none when the bytes are no image Qt
// can decode or the image is larger than the bound. With a `maxWidth` the image comes no wider
// than that (as shown, after its orientation; never enlarged): a JPEG is then decoded straight at
// the smaller size.
std::optional<QImage> decodeImage(const QByteArray& data, int maxWidth = 0);
// The same for a file on disk, at the size `size` asks for; `failure` (when given) says why there
// is none.
std::optional<QImage> loadImageFile(const QString& path, const ImageReadSize& size = {},
                                    ImageReadFailure* failure = nullptr);

// The image without transparency: what shows through is white, as on a page. RGB, 8 bits a
// channel. An image without an alpha channel is only converted.
QImage opaqueOnWhite(const QImage& image);

} // namespace pellora
