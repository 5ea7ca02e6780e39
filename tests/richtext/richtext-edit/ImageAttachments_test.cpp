/*
 * Checks the three ways an image becomes an attachment: from a decoded picture, from pasted bytes
 * and from a file on disk. Pictures are generated in memory, and the results are decoded or
 * sniffed again, so a right file name over wrong bytes still fails. A paste first keeps its bytes
 * and only limits the width it is shown at; a separate clean-up then re-encodes the wide ones,
 * which is why the paste test runs the two in that order. Input past the megapixel bound is
 * expected to be refused with a reason the caller can read.
 */
#include "richtext/editing/ImageAttachments.h"

#include "support/ImageBytes.h"
#include "support/LargeImages.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// An alpha of 128 makes the pixels really see-through, so the alpha case holds both for code that
// asks the format and for code that looks at the pixels.
QImage picture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(10, 120, 200, 128) : QColor(10, 120, 200));
    return image;
}

// No format is given to the reader, so it is detected from the bytes themselves and not from any
// file name.
QByteArray formatOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return QImageReader(&buffer).format();
}

} // namespace

TEST(ImageInsertion, ScalesWideImagesAndPicksTheEncodingByAlpha)
{
    // 2000 wide is four times the 500 limit, so the height goes from 1000 to 250 as well.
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

    // A null picture gives an attachment with empty contents, which is what a caller can test for.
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

    // The attachment is changed in place: its pixels go from 1200 to 500 wide and its name follows
    // the new encoding, while the shown width was 500 already and stays.
    ASSERT_TRUE(shrinkWideAttachment(*wide));
    EXPECT_EQ(wide->fileName, QStringLiteral("image.tiff"));
    EXPECT_EQ(formatOf(wide->contents), QByteArray("tiff"));
    EXPECT_EQ(QImage::fromData(wide->contents).width(), 500);
    EXPECT_EQ(wide->width, 500);

    const QByteArray narrowBytes = test::encodedImage(picture(300, 100, false));
    std::optional<TextAttachment> narrow = pastedImageAttachment(narrowBytes);
    ASSERT_TRUE(narrow);
    // False means untouched, so the original bytes must still compare equal.
    EXPECT_FALSE(shrinkWideAttachment(*narrow));
    EXPECT_EQ(narrow->contents, narrowBytes);
    EXPECT_EQ(narrow->width, 300);

    EXPECT_FALSE(pastedImageAttachment(QByteArray("not an image")));
    // The declared 10 by 10 is no help here: contents that can't be decoded give false.
    TextAttachment broken{QStringLiteral("x.png"), QByteArray("garbage"), 10, 10};
    EXPECT_FALSE(shrinkWideAttachment(broken));
}

TEST(ImagePaste, AnImagePastTheBoundIsRefusedByItsHeaderAndNeverDecoded)
{
    // 121 megapixels in a few kilobytes (1 bit a pixel): decoding it whole would take seconds.
    ImageReadFailure failure;
    EXPECT_FALSE(pastedImageAttachment(test::zeroPng({11000, 11000}, 1, 0), &failure));
    EXPECT_EQ(failure.kind, ImageReadFailure::Kind::tooLarge);
    EXPECT_EQ(failure.megapixelBound, 64);

    // Within the bound, the size is the header's: a header alone is enough.
    const std::optional<TextAttachment> header = pastedImageAttachment(test::zeroPng({8000, 6000}, 8, 2, false));
    ASSERT_TRUE(header);
    // 8000 × 6000 is 48 megapixels, under the 64 allowed. 500 / 8000 is 1/16, and 6000 / 16 is
    // 375.
    EXPECT_EQ(header->width, 500);
    EXPECT_EQ(header->height, 375);
    EXPECT_TRUE(isWiderThanShown(header->contents));
    // Exactly 500 is not wider than shown; the comparison is strict.
    EXPECT_FALSE(isWiderThanShown(test::encodedImage(picture(500, 100, false))));
}

TEST(ImageInsertion, AFilePastTheBoundSaysWhy)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("72mp.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 9000 × 8000 is 72 megapixels. The file is closed before it is read, so that all of it has
    // left the buffer.
    file.write(test::zeroPng({9000, 8000}, 8, 2, false));
    file.close();
    ImageReadFailure failure;
    EXPECT_FALSE(readInsertableImage(path, &failure));
    EXPECT_EQ(failure.kind, ImageReadFailure::Kind::tooLarge);
}

TEST(ImageInsertion, TheFileDialogOffersCommonImageTypes)
{
    const QString filter = insertableImageFilter();
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.tiff"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    // Whether HEIC can be read depends on the image plugins Qt finds, so the filter is held to
    // what Qt reports on the machine running the test.
    const bool heic = QImageReader::supportedImageFormats().contains("heic");
    EXPECT_EQ(filter.contains(QLatin1String("*.heic")), heic);
}
