#include "support/LargeImages.h"

#include <QImageWriter>

#include <sys/mman.h>

namespace pellora::test {

namespace {

struct Mapping {
    void* start = nullptr;
    size_t length = 0;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

} // namespace

QImage largeBlackImage(QSize size)
{
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    auto* mapping = new Mapping { nullptr, size_t(bytesPerLine) * size_t(size.height()) };
    mapping->start = mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping->start == MAP_FAILED) {
        delete mapping;
        return {};
    }
    // Read-only: anything that tried to draw into it would fault instead of taking memory.
    return QImage(static_cast<const uchar*>(mapping->start), size.width(), size.height(), bytesPerLine,
                  QImage::Format_RGB32, unmap, mapping);
}

bool writeLargeBlackImage(const QString& path, QSize size, const char* format)
{
    const QImage image = largeBlackImage(size);
    if (image.isNull())
        return false;
    QImageWriter writer(path, format);
    if (qstrcmp(format, "TIFF") == 0)
        writer.setCompression(1); // LZW
    if (qstrcmp(format, "PNG") == 0)
        writer.setQuality(80); // zlib's fastest level: a black image shrinks the same
    return writer.write(image);
}

} // namespace pellora::test
