#include "richtext/editing/ImageAttachments.h"

#include "support/ImageBytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

QImage picture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(10, 120, 200, 128) : QColor(10, 120, 200));
    return image;
}

QByteArray formatOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return QImageReader(&buffer).format();
}

} // namespace

TEST(ImageInsertion, ScalesWideImagesAndPicksTheEncodingByAlpha)
{
    const TextAttachment photo = makeImageAttachment(picture(2000, 1000, false));
    EXPECT_EQ(photo.width, 500);
    EXPECT_EQ(photo.height, 250);
    EXPECT_EQ(photo.fileName, QStringLiteral("image.jpg"));
    EXPECT_EQ(formatOf(photo.contents), QByteArray("jpeg"));
    EXPECT_EQ(QImage::fromData(photo.contents).size(), QSize(500, 250));

    const TextAttachment screenshot = makeImageAttachment(picture(300, 200, true));
    EXPECT_EQ(screenshot.width, 300);
    EXPECT_EQ(screenshot.height, 200);
    EXPECT_EQ(screenshot.fileName, QStringLiteral("image.png"));
    EXPECT_EQ(formatOf(screenshot.contents), QByteArray("png"));

    const TextAttachment none = makeImageAttachment(QImage());
    EXPECT_TRUE(none.contents.isEmpty());
}

TEST(ImagePaste, KeepsTheBytesAndTheCleanUpRedrawsWideImagesAsTiff)
{
    const QByteArray wideBytes = test::encodedImage(picture(1200, 600, true));
    std::optional<TextAttachment> wide = pastedImageAttachment(wideBytes);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->contents, wideBytes);
    EXPECT_EQ(wide->fileName, QStringLiteral("image.png"));
    EXPECT_EQ(wide->width, 500);
    EXPECT_EQ(wide->height, 250);

    ASSERT_TRUE(shrinkWideAttachment(*wide));
    EXPECT_EQ(wide->fileName, QStringLiteral("image.tiff"));
    EXPECT_EQ(formatOf(wide->contents), QByteArray("tiff"));
    EXPECT_EQ(QImage::fromData(wide->contents).width(), 500);
    EXPECT_EQ(wide->width, 500);

    const QByteArray narrowBytes = test::encodedImage(picture(300, 100, false));
    std::optional<TextAttachment> narrow = pastedImageAttachment(narrowBytes);
    ASSERT_TRUE(narrow);
    EXPECT_FALSE(shrinkWideAttachment(*narrow));
    EXPECT_EQ(narrow->contents, narrowBytes);
    EXPECT_EQ(narrow->width, 300);

    EXPECT_FALSE(pastedImageAttachment(QByteArray("not an image")));
    TextAttachment broken{QStringLiteral("x.png"), QByteArray("garbage"), 10, 10};
    EXPECT_FALSE(shrinkWideAttachment(broken));
}

TEST(ImageInsertion, TheFileDialogOffersCommonImageTypes)
{
    const QString filter = insertableImageFilter();
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.tiff"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    const bool heic = QImageReader::supportedImageFormats().contains("heic");
    EXPECT_EQ(filter.contains(QLatin1String("*.heic")), heic);
}
