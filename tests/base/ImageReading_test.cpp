// Images from outside are read within one bound, told by their header before any pixel is
// decoded; what the decoder keeps besides the pixels counts too.
#include "base/ImageReading.h"
#include "base/JpegFrameHeader.h"

#include "support/ImageBytes.h"
#include "support/LargeImages.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Passes an empty middle argument, so a test names just the bytes and, where the reason for a
// refusal matters, somewhere to put it.
std::optional<QImage> read(const QByteArray& bytes, ImageReadFailure* failure = nullptr)
{
    return readImageData(bytes, {}, failure);
}

TEST(ImageReading, QtsAllocationLimitHoldsEveryImageTheBoundAllows)
{
    read(QByteArray()); // the library is loaded, its limit set
    // The cast comes before the multiplications because the limit is an int: 2048 MiB in bytes
    // would already overflow 32 bits.
    EXPECT_GE(qint64(QImageReader::allocationLimit()) * 1024 * 1024, maxDecodedBytes)
        << "Qt counts its limit in whole MiB";
}

TEST(ImageReading, A16BitScanOfEightThousandSquareIsRead)
{
    // 8 bytes a pixel when decoded: 512,000,000 bytes, just over 488 MiB.
    ImageReadFailure failure;
    const std::optional<QImage> image = read(test::zeroPng({8000, 8000}, 16, 4), &failure);
    // Has to be an ASSERT, since the next line reads through the optional.
    ASSERT_TRUE(image.has_value()) << "refused as " << (failure.kind == ImageReadFailure::Kind::tooLarge ? "too large" : "no image");
    EXPECT_EQ(image->size(), QSize(8000, 8000));
}

TEST(ImageReading, HeadersPastTheBoundAreRefusedBeforeDecoding)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<qint64> megapixelBound; // none: within the bound
    };
    // The bound is reported in whole megapixels and depends on what decoding needs: 51.2 becomes
    // 51 for the progressive JPEG. At the same 10 bytes a pixel, 36 megapixels take 360,000,000
    // bytes, below the 512,000,000 that 51.2 megapixels come to.
    const Case cases[] = {
        {"121 megapixels that decode small (1 bit a pixel)", test::zeroPng({11000, 11000}, 1, 0), 64},
        {"72 megapixels, header only", test::zeroPng({9000, 8000}, 8, 2, false), 64},
        // Coefficients of 6 bytes a pixel beside 4 decoded: 51.2 megapixels at most.
        {"a progressive JPEG of 64 megapixels", test::progressiveJpegHeader({8000, 8000}), 51},
        {"a progressive JPEG of 36 megapixels is within", test::progressiveJpegHeader({6000, 6000}), std::nullopt},
        {"a PNG header within the bound", test::zeroPng({8000, 8000}, 8, 2, false), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader keeps a pointer to this buffer without owning it, so the buffer is declared
        // first and destroyed last.
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        ImageReadFailure header;
        // The size check is tried alone on a reader first, then through the full read below; both
        // have to refuse for the same reason.
        const std::optional<QSize> size = boundedImageSize(reader, &header);
        // Rows within the bound stop after the header check. The PNG among them is a header to be
        // measured, not a picture to be decoded.
        if (!c.megapixelBound) {
            EXPECT_TRUE(size.has_value()) << "within the bound";
            continue;
        }
        EXPECT_FALSE(size.has_value());
        EXPECT_EQ(header.kind, ImageReadFailure::Kind::tooLarge);
        ImageReadFailure failure;
        EXPECT_FALSE(read(c.bytes, &failure).has_value());
        EXPECT_EQ(failure.kind, ImageReadFailure::Kind::tooLarge) << "refused as beyond the bound, not as no image";
        // The optional is known to hold a value here, as rows without one have left the loop body
        // already.
        EXPECT_EQ(failure.megapixelBound, *c.megapixelBound);
    }
}

// Writes the image as a real JPEG, baseline or progressive, so the header reader is tried on an
// encoder's output as well as on crafted bytes.
QByteArray jpegOf(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    // ASSERT can't be used in a function that returns a value. A failed write is recorded and the
    // bytes are still returned.
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

TEST(ImageReading, TheJpegFrameHeaderSaysWhatTheDecoderKeeps)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        QByteArray bytes = jpegOf(image, progressive);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::optional<JpegFrameHeader> frame = readJpegFrameHeader(buffer);
        ASSERT_TRUE(frame.has_value());
        // The decoder has to start from the same place afterwards, so reading the header must not
        // use up any input.
        EXPECT_EQ(buffer.pos(), 0) << "the position is left where it was";
        EXPECT_EQ(frame->size, QSize(640, 480));
        // A progressive file spreads each block over several scans, so its coefficients are kept
        // for the whole image until the last one; a baseline file in one scan needs no such store.
        EXPECT_EQ(frame->buffersWholeImage, progressive);
        // Decoding the same bytes confirms that the size from the frame header is the size of the
        // picture.
        const std::optional<QImage> decoded = read(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size(), QSize(640, 480));
    }

    QByteArray crafted = test::progressiveJpegHeader({8000, 8000});
    QBuffer buffer(&crafted);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<JpegFrameHeader> frame = readJpegFrameHeader(buffer);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->buffersWholeImage);
    // 8000 pixels make 1000 blocks of 8 each way. With 3 components, 64 coefficients a block and 2
    // bytes each, that is 384,000,000 bytes, or 6 a pixel.
    EXPECT_EQ(frame->coefficientBytes, qint64(1000) * 1000 * 3 * 64 * 2);

    QByteArray png = test::encodedImage(image);
    QBuffer notJpeg(&png);
    notJpeg.open(QIODevice::ReadOnly);
    // Bytes in another format give no frame header at all, rather than one with empty fields.
    EXPECT_FALSE(readJpegFrameHeader(notJpeg).has_value());
}

TEST(ImageReading, TheSentenceSaysWhatWasNotAddedAndWhy)
{
    // The subject is put in as given, so the quotation marks around a file name come from the
    // caller.
    EXPECT_EQ(imageNotAddedSentence(QStringLiteral("“big.png”"), ImageReadFailure{ImageReadFailure::Kind::tooLarge, 64}),
              QStringLiteral("“big.png” wasn't added: the image is larger than 64 megapixels."));
    // A default failure reads as "not an image", and no bound is mentioned.
    EXPECT_EQ(imageNotAddedSentence(QStringLiteral("The pasted image"), ImageReadFailure{}),
              QStringLiteral("The pasted image wasn't added: it couldn't be read as an image."));
}

} // namespace
} // namespace pellora
