/*
 * Checks the image steps a photo passes through: scaling down to a longest side, encoding as JPEG,
 * and decoding again with a limit on size or width. Most expectations are about dimensions, so
 * plain filled images are enough; the JPEG tests also look at bytes and at one decoded pixel. The
 * last test builds a JPEG with an orientation tag by hand to show that the width limit applies to
 * the picture as it is viewed.
 */
#include "photos/PhotoProcessing.h"

#include "photos/RecognitionImage.h"
#include "support/ImageBytes.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

struct SizeCase {
    QSize source;
    double limit;
    QSize expected;
};

class DownscaleTable : public testing::TestWithParam<SizeCase> { };

TEST_P(DownscaleTable, FitsTheLongerSideToTheLimit)
{
    QImage image(GetParam().source, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EXPECT_EQ(downscaledImage(image, GetParam().limit).size(), GetParam().expected);
}

// Both sides shrink by the same factor: for 3000 x 6000 at 200, 3000 * 200 / 6000 = 100. At 5000 x
// 10 the short side would come to 0.4 and is kept at 1, since an image with a zero side is null.
// 2049 is the first size over the limit of 2048.
INSTANTIATE_TEST_SUITE_P(Sizes, DownscaleTable,
                         testing::Values(SizeCase { { 4000, 3000 }, 2048, { 2048, 1536 } },
                                         SizeCase { { 4000, 3000 }, 200, { 200, 150 } },
                                         SizeCase { { 3000, 6000 }, 200, { 100, 200 } },
                                         SizeCase { { 5000, 10 }, 200, { 200, 1 } },
                                         SizeCase { { 2049, 2049 }, 2048, { 2048, 2048 } }));

TEST(DownscaleTest, AnImageThatFitsComesBackItselfNotACopy)
{
    QImage image(2048, 1000, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QImage result = downscaledImage(image, 2048);
    // QImage shares its pixels between copies until one is changed. The same cache key and the
    // same address show that nothing was scaled or copied, at a width exactly on the limit.
    EXPECT_EQ(result.cacheKey(), image.cacheKey());
    EXPECT_EQ(result.constBits(), image.constBits());
}

TEST(JpegDataTest, EncodesAJpegThatDecodesToTheSameSize)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const auto bytes = jpegData(image, 0.8);
    ASSERT_TRUE(bytes.has_value());
    // The two bytes that open every JPEG.
    EXPECT_TRUE(bytes->startsWith("\xFF\xD8"));
    const auto decoded = decodeImage(*bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(300, 200));
    // Shows that the quality argument reaches the encoder: the lower quality must give fewer
    // bytes.
    EXPECT_LT(jpegData(image, 0.1)->size(), jpegData(image, 1.0)->size());
}

TEST(JpegDataTest, TransparencyBecomesWhiteAndANullImageGivesNothing)
{
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto decoded = decodeImage(*jpegData(clear, 0.9));
    ASSERT_TRUE(decoded.has_value());
    // JPEG has no alpha channel, so transparent pixels have to be laid over white first. The
    // margin below 255 allows for lossy compression.
    EXPECT_GT(qGray(decoded->pixel(32, 32)), 245);
    EXPECT_FALSE(jpegData(QImage(), 0.8).has_value());
}

TEST(DecodeImageTest, RefusesAnImageLargerThanTheLimitBeforeDecodingIt)
{
    // A PNG header claiming 20000 × 20000 pixels, with no pixel data behind it.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D4948445200004E2000004E2008020000006C12D16E");
    EXPECT_FALSE(decodeImage(png).has_value());
}

} // namespace
} // namespace pellora

namespace pellora {
namespace {

TEST(RecognitionImage, DecodedNoWiderThanShown)
{
    QImage wide(2048, 1536, QImage::Format_RGB32);
    wide.fill(QColor(30, 90, 160));
    QImage tall(1536, 2048, QImage::Format_RGB32);
    tall.fill(QColor(30, 90, 160));
    const QByteArray wideJpeg = test::encodedImage(wide, "JPEG");
    const QByteArray tallJpeg = test::encodedImage(tall, "JPEG");
    // Stored wide with an orientation tag (6: turn a quarter to view): shown tall.
    const QByteArray exif = QByteArray::fromHex("FFE10022457869660000" "4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
    // The tag segment goes directly after the two-byte start marker, and the rest of the JPEG
    // follows unchanged.
    const QByteArray turnedJpeg = wideJpeg.left(2) + exif + wideJpeg.mid(2);
    struct Case {
        const char* name;
        QByteArray bytes;
        int maxWidth;
        QSize expected;
    };
    // A width of 0 means no limit. Heights follow the width: 1536 * 512 / 2048 = 384. The turned
    // picture is stored 2048 x 1536 but seen as 1536 x 2048, so a width of 768 gives 1024 in
    // height; measured on the stored side it would come out differently.
    const Case cases[] = {
        {"full size without a width", wideJpeg, 0, QSize(2048, 1536)},
        {"wide, cut to the width", wideJpeg, 512, QSize(512, 384)},
        {"tall, cut to the width", tallJpeg, 600, QSize(600, 800)},
        {"turned, the shown width", turnedJpeg, 768, QSize(768, 1024)},
        {"never enlarged", wideJpeg, 4000, QSize(2048, 1536)},
        {"a PNG too", test::encodedImage(wide.scaled(400, 300)), 200, QSize(200, 150)},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> image = decodeImage(c.bytes, c.maxWidth);
        ASSERT_TRUE(image.has_value()) << c.name;
        EXPECT_EQ(image->size(), c.expected) << c.name;
    }
}

} // namespace
} // namespace pellora
