#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace pellora::test {

// The bytes of an image file of `format` ("PNG", "JPEG") holding `image`; quality -1 is the
// encoder's default.
inline QByteArray encodedImage(const QImage& image, const char* format = "PNG", int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

} // namespace pellora::test
