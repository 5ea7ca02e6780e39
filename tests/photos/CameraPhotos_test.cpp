// Photos as cameras and scanners make them: tens of megapixels, read wherever a photo is read,
// each at the size its use needs; only an image past the bound is refused, with a sentence that
// names the bound.
#include "photos/OCRCaptureModel.h"
#include "photos/PreparedPhoto.h"
#include "photos/RecognitionImage.h"

#include "photos/PhotoTestSupport.h"
#include "support/EventLoop.h"
#include "support/LargeImages.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Gives each test a temporary folder and a way to fill it with large image files, so that the
// photos are read from disk.
class CameraPhotosTest : public testing::Test {
protected:
    test::TemporaryFolder folder;

    // Writes a black image and returns its path. A failed write is recorded with EXPECT, because
    // ASSERT cannot be used in a function that returns a value; the test goes on with the path.
    QString written(const QString& name, QSize size, const char* format)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(test::writeLargeBlackImage(path, size, format)) << name.toStdString();
        return path;
    }
};

// Covers both sides of the bound: 8000 × 8000 is exactly 64 million pixels and is taken, 12000 ×
// 6000 is 72 million and is refused. The longer side is brought to 2048 for storing and 200 for
// the thumbnail, so 8000 × 6000 gives 6000 × 2048 / 8000 = 1536 and 150 for the shorter one.
TEST_F(CameraPhotosTest, PickedPhotosUpToTheBoundAreAddedAtTheStoredSizeAndLargerOnesAreNamed)
{
    const struct {
        QString name;
        QSize size;
        const char* format;
        QSize stored;    // invalid: refused
        QSize thumbnail;
        QString failure;
    } cases[] = {
        { QStringLiteral("camera-48mp.jpg"), { 8000, 6000 }, "JPEG", { 2048, 1536 }, { 200, 150 }, {} },
        { QStringLiteral("portrait-48mp.jpg"), { 6000, 8000 }, "JPEG", { 1536, 2048 }, { 150, 200 }, {} },
        { QStringLiteral("scan.png"), { 8000, 8000 }, "PNG", { 2048, 2048 }, { 200, 200 }, {} },
        { QStringLiteral("scan.tif"), { 8000, 8000 }, "TIFF", { 2048, 2048 }, { 200, 200 }, {} },
        { QStringLiteral("panorama.jpg"), { 12000, 6000 }, "JPEG", {}, {},
          QStringLiteral("“panorama.jpg” wasn't added: the image is larger than 64 megapixels.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const PhotoLoad load = loadPreparedPhoto(written(c.name, c.size, c.format));
        EXPECT_EQ(load.failure, c.failure);
        // A default QSize is -1 × -1 and so invalid, which marks the refused case. Nothing is left
        // to measure there.
        if (!c.stored.isValid()) {
            EXPECT_FALSE(load.photo);
            continue;
        }
        // Stops the test before the dereferences below if the photo or either encoding is absent.
        ASSERT_TRUE(load.photo && load.photo->imageData && load.photo->thumbnailData);
        // The stored bytes are decoded again, so the size checked is that of the encoded image
        // itself.
        EXPECT_EQ(decodeImage(*load.photo->imageData)->size(), c.stored);
        EXPECT_EQ(decodeImage(*load.photo->thumbnailData)->size(), c.thumbnail);
        EXPECT_EQ(load.photo->preview.size(), c.thumbnail);
    }
}

// The text capture recognises the picked image at its full size.
TEST_F(CameraPhotosTest, TheTextCaptureReadsACameraPhotoAtItsFullSize)
{
    // The recogniser is scripted with one result, so the test depends on the image handed over and
    // not on a real engine.
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput> { test::recognised({ test::line(QStringLiteral("Receipt"), 0.9f) }) });
    OCRService service(recognizer);
    PendingPhotoList pending;
    OCRCaptureModel capture(service, pending);
    capture.startOCRFromFile(written(QStringLiteral("camera-48mp.jpg"), { 8000, 6000 }, "JPEG"));
    // The wait also ends when processing stops without a review, so a failed read is reported at
    // once by the next check and not after the full timeout.
    ASSERT_TRUE(test::processEventsUntil([&] { return capture.showOCRReview() || !capture.isProcessingOCR(); }));
    ASSERT_TRUE(capture.showOCRReview()) << "the photo was not read";
    EXPECT_EQ(capture.ocrResult(), QStringLiteral("Receipt"));
    // The recogniser's own record shows that it was given all 48 megapixels, not the 2048 × 1536
    // used for storing.
    EXPECT_EQ(recognizer->lastImageSize(), QSize(8000, 6000));
}

} // namespace
} // namespace pellora
