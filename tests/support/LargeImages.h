#pragma once

#include <QByteArray>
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

// A PNG of `size` whose samples are all zero, built without holding its pixels: `bitDepth` 8 or 16,
// `colorType` as PNG numbers it (2 RGB, 4 grey with alpha, 6 RGBA). Its compressed data is a
// couple of bytes a kilopixel. Without pixels: the header and a data chunk of one byte, which
// states the size but decodes to nothing.
QByteArray zeroPng(QSize size, int bitDepth, int colorType, bool withPixels = true);

// The markers of a progressive JPEG of `size` up to its first scan (3 components, none
// subsampled): what states its size and how it is decoded, and no pixel data.
QByteArray progressiveJpegHeader(QSize size);

} // namespace pellora::test
