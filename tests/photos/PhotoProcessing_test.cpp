#include "photos/PhotoProcessing.h"

#include "photos/RecognitionImage.h"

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
    EXPECT_EQ(result.cacheKey(), image.cacheKey());
    EXPECT_EQ(result.constBits(), image.constBits());
}

TEST(JpegDataTest, EncodesAJpegThatDecodesToTheSameSize)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const auto bytes = jpegData(image, 0.8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->startsWith("\xFF\xD8"));
    const auto decoded = decodeImage(*bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(300, 200));
    EXPECT_LT(jpegData(image, 0.1)->size(), jpegData(image, 1.0)->size());
}

TEST(JpegDataTest, TransparencyBecomesWhiteAndANullImageGivesNothing)
{
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto decoded = decodeImage(*jpegData(clear, 0.9));
    ASSERT_TRUE(decoded.has_value());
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
