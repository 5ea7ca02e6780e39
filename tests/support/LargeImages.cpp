#include "support/LargeImages.h"

#include <QImageWriter>
#include <QtEndian>

#include <array>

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

quint32 crc32Of(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ uchar(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian32(quint32(data.size())) + body + bigEndian32(crc32Of(body));
}

// Writes deflate bits least significant first.
class BitWriter {
public:
    void put(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_current |= ((value >> i) & 1u) << m_used;
            if (++m_used == 8)
                flush();
        }
    }
    // Huffman codes go most significant bit first.
    void putCode(quint32 code, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            put((code >> i) & 1u, 1);
    }
    QByteArray finish()
    {
        if (m_used > 0)
            flush();
        return m_bytes;
    }

private:
    void flush()
    {
        m_bytes.append(char(m_current));
        m_current = 0;
        m_used = 0;
    }
    QByteArray m_bytes;
    quint32 m_current = 0;
    int m_used = 0;
};

// A zlib stream of `count` zero bytes: one fixed-Huffman block of a literal zero and copies of
// the byte before (length 258 or less, distance 1).
QByteArray zlibOfZeros(qint64 count)
{
    BitWriter bits;
    bits.put(1, 1); // the last block
    bits.put(1, 2); // fixed Huffman codes
    bits.putCode(0x30, 8); // literal 0
    qint64 left = count - 1;
    while (left > 0) {
        // Lengths 3 to 258; a remainder of 1 or 2 goes as literals.
        if (left < 3) {
            bits.putCode(0x30, 8);
            --left;
            continue;
        }
        const int length = int(std::min<qint64>(left, 258));
        left -= length;
        if (length == 258) {
            bits.putCode(0xC5, 8); // code 285
        } else {
            // Codes 257-264 are lengths 3-10, no extra bits; the rest by table.
            static const int bases[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227};
            static const int extras[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                         4, 4, 4, 4, 5, 5, 5, 5};
            int index = 27;
            while (bases[index] > length)
                --index;
            const int code = 257 + index;
            if (code <= 279)
                bits.putCode(quint32(code - 256), 7);
            else
                bits.putCode(quint32(0xC0 + code - 280), 8);
            bits.put(quint32(length - bases[index]), extras[index]);
        }
        bits.putCode(0, 5); // distance 1
    }
    bits.putCode(0, 7); // end of block
    QByteArray stream = QByteArray("\x78\x01", 2) + bits.finish();
    // Adler-32 of zeros: the first sum stays 1, the second grows by one a byte.
    const quint32 adler = quint32((count % 65521) << 16) | 1u;
    return stream + bigEndian32(adler);
}

} // namespace

QByteArray zeroPng(QSize size, int bitDepth, int colorType, bool withPixels)
{
    QByteArray header(13, 0);
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colorType);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
    const int samples = colorType == 6 ? 4 : colorType == 4 ? 2 : colorType == 2 ? 3 : 1;
    const qint64 rowBytes = 1 + (qint64(size.width()) * samples * bitDepth + 7) / 8;
    // A reader finds the header complete at the first data chunk.
    png += pngChunk("IDAT", zlibOfZeros(withPixels ? rowBytes * size.height() : 1));
    return png + pngChunk("IEND", {});
}

QByteArray progressiveJpegHeader(QSize size)
{
    QByteArray jpeg("\xFF\xD8", 2);
    // SOF2: precision 8, height, width, three components of sampling 1 × 1.
    QByteArray frame("\xFF\xC2\x00\x11\x08", 5);
    frame += char(size.height() >> 8);
    frame += char(size.height() & 0xFF);
    frame += char(size.width() >> 8);
    frame += char(size.width() & 0xFF);
    frame += QByteArray("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    // SOS: the first (DC) scan of all three components.
    const QByteArray scan("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 14);
    return jpeg + frame + scan + QByteArray("\xFF\xD9", 2);
}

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
