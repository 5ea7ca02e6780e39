/*
 * Drives the text capture from a picked image through recognition and review to the host's text
 * and pending photos, with a scripted recogniser in place of a real engine. Each test calls
 * start() first, which builds the recogniser, the service and the capture on top of one another.
 * startOCR then hands an image to the service, and the result comes back through the event loop,
 * so tests wait for the review before reading it. A held recogniser keeps its calls waiting until
 * open(), which lets a test look at or change the state in between.
 */
#include "photos/OCRCaptureModel.h"

#include "photos/PhotoTestSupport.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace pellora {
namespace {

using test::line;

class OCRCaptureModelTest : public testing::Test {
protected:
    // Shared with the service, so that a test can still open the recogniser or count its calls
    // while the service uses it.
    std::shared_ptr<test::FakeTextRecognizer> recognizer;
    std::unique_ptr<OCRService> service;
    PendingPhotoList pending;
    std::unique_ptr<OCRCaptureModel> capture;

    // Must run before a test touches the service or the capture, which are null until then. With
    // held set, recognitions wait for recognizer->open().
    void start(std::deque<RecognitionOutput> script, bool held = false)
    {
        recognizer = std::make_shared<test::FakeTextRecognizer>(std::move(script), held);
        service = std::make_unique<OCRService>(recognizer);
        capture = std::make_unique<OCRCaptureModel>(*service, pending);
    }
    // The recogniser is opened first because destroying the service waits for a running
    // recognition, and a held one would never end. The capture goes before the service it refers
    // to. The check covers a test that ended before start().
    void TearDown() override
    {
        if (recognizer)
            recognizer->open();
        capture.reset();
        service.reset();
    }
    // One solid colour lets a single pixel tell which picture came through.
    static QImage picture(QColor color)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    // Runs the event loop until the review is open, and returns false if that does not happen in
    // time.
    bool reviewOpens() { return test::processEventsUntil([this] { return capture->showOCRReview(); }); }
};

// The recogniser is held so that the running state can be checked before the result exists.
TEST_F(OCRCaptureModelTest, ARecognitionOpensTheReviewWithItsTextAndConfidence)
{
    start({ test::recognised({ line(QStringLiteral("Shopping list"), 0.9f) }) }, true);
    QSignalSpy requested(capture.get(), &OCRCaptureModel::reviewRequested);
    capture->startOCR(picture(Qt::white));
    EXPECT_TRUE(capture->isProcessingOCR());
    ASSERT_TRUE(capture->capturedImage().has_value());
    recognizer->open();
    ASSERT_TRUE(reviewOpens());
    EXPECT_FALSE(capture->isProcessingOCR());
    EXPECT_EQ(capture->ocrResult(), QStringLiteral("Shopping list"));
    // The confidence starts as a float: 0.9f is about 0.89999998 as a double, so an exact
    // comparison with 0.9 would fail.
    EXPECT_NEAR(capture->ocrConfidence(), 0.9, 1e-6);
    EXPECT_EQ(requested.size(), 1);
}

// A failure takes the same path to the review as a success, with no text and zero confidence.
TEST_F(OCRCaptureModelTest, AFailedRecognitionOpensAnEmptyReview)
{
    start({ test::recognitionFailure(QStringLiteral("no engine")) });
    capture->startOCR(picture(Qt::white));
    ASSERT_TRUE(reviewOpens());
    EXPECT_EQ(capture->ocrResult(), QString());
    EXPECT_EQ(capture->ocrConfidence(), 0.0);
    EXPECT_TRUE(capture->capturedImage().has_value()) << "the photo can still be kept";
}

// The text passed to confirmReview is what gets joined, not the recognised one: "First" and
// "Second, edited" end up with an empty line between them.
TEST_F(OCRCaptureModelTest, ConfirmingJoinsTextWithAnEmptyLineAndKeepsThePhotoOnRequest)
{
    start({ test::recognised({ line(QStringLiteral("Second"), 0.9f) }) });
    capture->setExtractedText(QStringLiteral("First"));
    capture->startOCR(picture(Qt::red));
    ASSERT_TRUE(reviewOpens());
    capture->setKeepPhoto(true);
    capture->confirmReview(QStringLiteral("Second, edited"), true);
    EXPECT_EQ(capture->extractedText(), QStringLiteral("First\n\nSecond, edited"));
    // Read before any events run, so the photo still counts as loading. It joins the list only
    // once the event loop delivers the worker's result.
    EXPECT_EQ(pending.loadingCount(), 1) << "the photo is prepared for attaching on a worker";
    ASSERT_TRUE(test::processEventsUntil([this] { return pending.size() == 1; }));
    EXPECT_EQ(pending.loadingCount(), 0);
    EXPECT_EQ(pending.photos().front().preview.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(pending.photos().front().imageData.has_value());
    EXPECT_FALSE(capture->keepPhoto());
    EXPECT_FALSE(capture->capturedImage().has_value());
    EXPECT_EQ(capture->ocrResult(), QString());
    EXPECT_NEAR(capture->ocrConfidence(), 0.9, 1e-6) << "kept until the next recognition";
    EXPECT_FALSE(capture->showOCRReview());
}

// Here setKeepPhoto is never called, so the second argument of confirmReview alone decides about
// the photo.
TEST_F(OCRCaptureModelTest, ConfirmingHandsOverOnlyWhatWasAskedFor)
{
    start({ test::recognised({ line(QStringLiteral("Text"), 0.9f) }) });
    // An empty inbox takes the text unchanged; without the switch the image is dropped.
    capture->startOCR(picture(Qt::white));
    ASSERT_TRUE(reviewOpens());
    capture->confirmReview(QStringLiteral("Text"), false);
    EXPECT_EQ(capture->extractedText(), QStringLiteral("Text"));
    EXPECT_TRUE(pending.isEmpty());

    // A cleared editor with the switch on hands over the image only.
    capture->setExtractedText(QString());
    capture->startOCR(picture(Qt::white));
    // The first confirmation closed the review, so this waits for the second recognition.
    ASSERT_TRUE(reviewOpens());
    capture->confirmReview(QString(), true);
    EXPECT_EQ(capture->extractedText(), QString());
    EXPECT_TRUE(test::processEventsUntil([this] { return pending.size() == 1; }));
}

// Cancelling clears the capture's own switch and review but must leave the inbox text and the
// pending photos alone.
TEST_F(OCRCaptureModelTest, CancellingLeavesTheHostUnchanged)
{
    start({ test::recognised({ line(QStringLiteral("Text"), 0.9f) }) });
    capture->setExtractedText(QStringLiteral("Inbox"));
    capture->startOCR(picture(Qt::white));
    ASSERT_TRUE(reviewOpens());
    capture->setKeepPhoto(true);
    // Both spies start after the setup, so that setExtractedText above is not counted and only
    // signals from cancelReview would be.
    QSignalSpy textChanges(capture.get(), &OCRCaptureModel::extractedTextChanged);
    QSignalSpy photoChanges(&pending, &PendingPhotoList::changed);
    capture->cancelReview();
    EXPECT_EQ(capture->extractedText(), QStringLiteral("Inbox"));
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_FALSE(capture->keepPhoto());
    EXPECT_FALSE(capture->showOCRReview());
    EXPECT_EQ(textChanges.size(), 0);
    EXPECT_EQ(photoChanges.size(), 0);
}

TEST_F(OCRCaptureModelTest, ACaptureClosedWhileItsImageIsReadIsNeverCalledBack)
{
    start({ test::recognised({ line(QStringLiteral("Read too late"), 0.9f) }) }, true);
    capture->startOCR(picture(Qt::white));
    // Makes sure the recognition is really under way before the capture is destroyed; otherwise
    // the late result might not be put to the test.
    ASSERT_TRUE(recognizer->waitForCalls(1));
    capture.reset(); // the new-note sheet closed
    recognizer->open();
    service.reset(); // waits for the recognition, which then ends with nobody to tell
    // Expected to run out its 100 milliseconds: the time gives a stray callback the chance to
    // arrive and do harm.
    EXPECT_FALSE(test::processEventsUntil([this] { return !pending.isEmpty(); }, 100));
}

// Both recognitions are inside the recogniser before it opens, so their results may arrive in
// either order. Only the later capture may open the review.
TEST_F(OCRCaptureModelTest, AnEarlierCaptureStillRunningNeverPairsItsTextWithALaterImage)
{
    start({ test::recognised({ line(QStringLiteral("Text of one image"), 0.9f) }) }, true);
    QSignalSpy requested(capture.get(), &OCRCaptureModel::reviewRequested);
    capture->startOCR(picture(Qt::red));
    ASSERT_TRUE(recognizer->waitForCalls(1));
    capture->startOCR(picture(Qt::blue));
    ASSERT_TRUE(recognizer->waitForCalls(2));
    recognizer->open();
    ASSERT_TRUE(reviewOpens());
    // Let the other result arrive too: it must change nothing.
    test::processEventsUntil([] { return false; }, 200);
    // A single request shows that the dropped result did not open the review again.
    EXPECT_EQ(requested.size(), 1);
    ASSERT_TRUE(capture->capturedImage().has_value());
    // Blue identifies the second picture, so the review shows the image picked last.
    EXPECT_EQ(capture->capturedImage()->pixelColor(0, 0), QColor(Qt::blue));
}

} // namespace
} // namespace pellora
