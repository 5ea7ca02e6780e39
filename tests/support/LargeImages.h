#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace pellora::test {

// A black RGB32 image of `size` that costs almost no memory: its pixels are fresh anonymous pages
// that are only ever read, all of them the system's one page of zeros. For writing camera-sized
// image files in a test without holding a camera-sized image.
QImage largeBlackImage(QSize size);

// Writes a black image of `size` as a file of `format` ("JPEG", "PNG", "TIFF"; TIFF compressed)
// at `path`: a few kilobytes to a few megabytes on disk, however many pixels. False when it could
// not be written.
bool writeLargeBlackImage(const QString& path, QSize size, const char* format);

} // namespace pellora::test
