/*
 * Checks what a recognition run writes to its photo, when it saves, and when its result is
 * dropped, using an in-memory store and a scripted recogniser. start() stacks the recogniser, the
 * OCRService and the runner, so it has to come before runner or recognizer is used; newNote() and
 * newPhoto() supply the records. A test that must look at a run half way starts with held = true,
 * inspects the photo while the recogniser waits, then calls recognizer->open() and lets finishes()
 * pump the event loop until the result has been dealt with. The reopening test builds its own file
 * store and runner instead.
 */
#include "photos/PhotoOCRRunner.h"

#include "photos/PhotoTestSupport.h"
#include "photos/RecognitionImage.h"
#include "store/Chunk.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/PhotoChunks.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace pellora {
namespace {

using Status = PhotoAttachment::OCRStatus;
using test::line;

// Handed to the runner as its clock, so the processed time can be compared exactly. UTC keeps the
// value independent of the machine's time zone.
const QDateTime fixedNow = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

class PhotoOCRRunnerTest : public testing::Test {
protected:
    std::shared_ptr<test::FakeTextRecognizer> recognizer;
    std::unique_ptr<OCRService> service;
    // Has to stay above context, which is a reference into this container and is initialised right
    // after it.
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    std::unique_ptr<PhotoOCRRunner> runner;
    // Counts didSave signals from start() onwards. Tests set it back to zero after their own
    // saves, so what is left was saved by the run.
    int saves = 0;

    // The script gives one output per recogniser call and its last entry repeats. With held set,
    // every call blocks until open() or until the service asks it to stop.
    void start(std::deque<RecognitionOutput> script, bool held = false)
    {
        recognizer = std::make_shared<test::FakeTextRecognizer>(std::move(script), held);
        service = std::make_unique<OCRService>(recognizer);
        runner = std::make_unique<PhotoOCRRunner>(context, *service, [] { return fixedNow; });
        // This adds a connection on each call, so calling start() twice in one test would count
        // every save double.
        QObject::connect(&context, &ModelContext::didSave, [this] { ++saves; });
    }

    void TearDown() override
    {
        // Null when a test never called start(). Otherwise a held call is let go first, because
        // resetting the service waits for the recognition in progress.
        if (recognizer)
            recognizer->open();
        // The runner was built on *service, so it goes first.
        runner.reset();
        service.reset();
    }

    // Saves the note, then clears the counter, so a test begins with a clean context and a count
    // of zero. The context owns the note; the returned pointer is borrowed.
    Note* newNote()
    {
        Note* note = context.insert(std::make_unique<Note>(QStringLiteral("A note")));
        EXPECT_TRUE(context.save());
        saves = 0;
        return note;
    }

    // The photo is inserted but left unsaved, with no thumbnail and sort order 0. A test that
    // needs it in the store before the run saves it itself.
    PhotoAttachment* newPhoto(Note* note, bool withImage = true)
    {
        std::optional<QByteArray> image;
        // The fake recogniser takes only the size and alpha of the image it gets, so the words
        // drawn here need not match the script.
        if (withImage)
            image = test::encodedImage(test::renderTextImage({ QStringLiteral("Invoice 2024") }, QSize(600, 200), 40), "JPEG");
        return context.insert(std::make_unique<PhotoAttachment>(image, std::nullopt, 0, note));
    }

    // Results arrive through the event loop, so waiting without pumping it would never see the
    // count reach zero. False means the time ran out, which is why callers assert on it.
    bool finishes() { return test::processEventsUntil([this] { return runner->runningCount() == 0; }); }
};

TEST_F(PhotoOCRRunnerTest, ASuccessStoresTheTextMakesItsPassagesAndSaves)
{
    start({ test::recognised({ line(QStringLiteral("Invoice 2024"), 0.9f), line(QStringLiteral("Total due 42.50"), 0.7f) }) },
          true);
    Note* note = newNote();
    PhotoAttachment* photo = newPhoto(note);
    QSignalSpy finished(runner.get(), &PhotoOCRRunner::photoOCRFinished);

    runner->runPhotoOCR(*photo);
    // The status changes inside runPhotoOCR itself, before any event has been processed.
    EXPECT_EQ(photo->ocrStatus(), QStringLiteral("processing"));
    EXPECT_TRUE(runner->isRunning(photo->id()));
    // The request is recorded when a call begins, so lastRequest() means something only after this
    // wait. The gate is still closed, so the run cannot complete here.
    ASSERT_TRUE(recognizer->waitForCalls(1));
    EXPECT_EQ(recognizer->lastRequest().level, RecognitionLevel::accurate);
    EXPECT_EQ(recognizer->lastRequest().languages, QStringList { QStringLiteral("en-US") });
    recognizer->open();
    ASSERT_TRUE(finishes());

    EXPECT_EQ(photo->ocrStatus(), QStringLiteral("completed"));
    EXPECT_EQ(photo->ocrText(), QStringLiteral("Invoice 2024\nTotal due 42.50"));
    // The mean of the two lines: (0.9 + 0.7) / 2 = 0.8. The tolerance absorbs the widening from
    // float to double.
    EXPECT_NEAR(photo->ocrConfidence(), 0.8, 1e-6);
    EXPECT_EQ(photo->ocrProcessedAt(), fixedNow);
    ASSERT_EQ(photo->chunks().size(), 1u);
    EXPECT_EQ(photo->chunks().front()->note(), note);
    // Text, passages and status go out in a single save, and nothing is left over for a later one.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context.hasChanges());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toString(), photo->id());
}

// Without image data the run ends inside runPhotoOCR, so there is no event loop to pump. The
// failed status stays an unsaved change.
TEST_F(PhotoOCRRunnerTest, APhotoWithoutImageDataFailsAtOnceWithoutRecognitionOrSave)
{
    start({});
    PhotoAttachment* photo = newPhoto(newNote(), false);
    runner->runPhotoOCR(*photo);
    EXPECT_EQ(photo->ocrStatus(), QStringLiteral("failed"));
    EXPECT_FALSE(runner->isRunning(photo->id()));
    EXPECT_EQ(recognizer->calls(), 0);
    EXPECT_EQ(saves, 0);
}

TEST_F(PhotoOCRRunnerTest, EmptyTextCompletesKeepsThePassagesAndSaves)
{
    // The one line read here does not make it into the stored text, so the run completes with an
    // empty text while its confidence of 0.6 is still recorded.
    start({ test::recognised({ line(QStringLiteral("9:41"), 0.6f) }) });
    PhotoAttachment* photo = newPhoto(newNote());
    photo->setOcrText(QStringLiteral("Earlier text."));
    rebuildPhotoChunks(*photo, context);
    const std::vector<Chunk*> before = photo->chunks();

    runner->runPhotoOCR(*photo);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(photo->ocrStatus(), QStringLiteral("completed"));
    EXPECT_EQ(photo->ocrText(), QString());
    EXPECT_NEAR(photo->ocrConfidence(), 0.6, 1e-6);
    EXPECT_EQ(photo->ocrProcessedAt(), fixedNow);
    // Compares pointers, so the passages must be the same records and not rebuilt ones with equal
    // text.
    EXPECT_EQ(photo->chunks(), before);
    EXPECT_EQ(saves, 1);
}

TEST_F(PhotoOCRRunnerTest, AFailureKeepsThePreviousResultAndSavesNothing)
{
    start({ test::recognitionFailure(QStringLiteral("broken")) });
    PhotoAttachment* photo = newPhoto(newNote());
    photo->setOcrText(QStringLiteral("Old text."));
    photo->setOcrConfidence(0.4);
    photo->setOcrProcessedAt(fixedNow.addDays(-1));
    rebuildPhotoChunks(*photo, context);
    // Stores the old result first and restarts the count, so that a save made by the failing run
    // would show up below.
    ASSERT_TRUE(context.save());
    saves = 0;
    const std::vector<Chunk*> before = photo->chunks();

    runner->runPhotoOCR(*photo);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(photo->ocrStatus(), QStringLiteral("failed"));
    EXPECT_EQ(photo->ocrText(), QStringLiteral("Old text."));
    EXPECT_DOUBLE_EQ(photo->ocrConfidence(), 0.4);
    EXPECT_EQ(photo->ocrProcessedAt(), fixedNow.addDays(-1));
    EXPECT_EQ(photo->chunks(), before);
    // The failed status is set on the photo in memory only.
    EXPECT_EQ(saves, 0);
}

TEST_F(PhotoOCRRunnerTest, AResultForAPhotoDeletedDuringRecognitionIsDropped)
{
    start({ test::recognised({ line(QStringLiteral("Invoice 2024"), 0.9f) }) }, true);
    PhotoAttachment* photo = newPhoto(newNote());
    ASSERT_TRUE(context.save());
    saves = 0;
    QSignalSpy finished(runner.get(), &PhotoOCRRunner::photoOCRFinished);

    runner->runPhotoOCR(*photo);
    ASSERT_TRUE(recognizer->waitForCalls(1));
    // The photo goes while its recognition is held. The test does not touch the pointer after this
    // line and looks at the store instead.
    context.deleteRecord(photo);
    ASSERT_TRUE(context.save());
    saves = 0;
    recognizer->open();
    // The run still has to leave the running count, even though its result is dropped and no
    // signal is sent.
    ASSERT_TRUE(finishes());
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(context.fetchCount<Chunk>(), 0);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(PhotoOCRRunnerTest, AResultForAPhotoWhoseNoteWasDeletedUnsavedIsDropped)
{
    start({ test::recognised({ line(QStringLiteral("Invoice 2024"), 0.9f) }) }, true);
    Note* note = newNote();
    PhotoAttachment* photo = newPhoto(note);
    runner->runPhotoOCR(*photo);
    ASSERT_TRUE(recognizer->waitForCalls(1));
    context.deleteRecord(note); // takes the photo with it; nothing saved yet
    recognizer->open();
    ASSERT_TRUE(finishes());
    EXPECT_EQ(context.fetchCount<Chunk>(), 0);
    // A save by the runner would have committed the note's deletion as well, which is still
    // unsaved at this point.
    EXPECT_EQ(saves, 0);
}

TEST_F(PhotoOCRRunnerTest, AtStartUpPhotosLeftPendingOrProcessingAreRecognisedAgain)
{
    start({ test::recognised({ line(QStringLiteral("Receipt text"), 0.9f) }) });
    Note* note = newNote();
    // Given no status, because a new attachment counts as pending; the resumed count of 2 below
    // depends on that.
    PhotoAttachment* pending = newPhoto(note);
    PhotoAttachment* processing = newPhoto(note);
    processing->setOcrStatus(QStringLiteral("processing"));
    PhotoAttachment* failed = newPhoto(note);
    failed->setOcrStatus(QStringLiteral("failed"));
    PhotoAttachment* completed = newPhoto(note);
    completed->setOcrStatus(QStringLiteral("completed"));
    completed->setOcrText(QStringLiteral("Kept."));
    ASSERT_TRUE(context.save());

    EXPECT_EQ(runner->resumeUnfinishedRuns(), 2);
    // The pending photo and the processing one are both still running, as no events have been
    // pumped since the first call.
    EXPECT_EQ(runner->resumeUnfinishedRuns(), 0) << "runs under way are not started twice";
    ASSERT_TRUE(finishes());
    EXPECT_EQ(pending->ocrStatus(), QStringLiteral("completed"));
    EXPECT_EQ(processing->ocrStatus(), QStringLiteral("completed"));
    EXPECT_EQ(pending->ocrText(), QStringLiteral("Receipt text"));
    EXPECT_EQ(failed->ocrStatus(), QStringLiteral("failed"));
    EXPECT_EQ(completed->ocrText(), QStringLiteral("Kept."));
    // Two calls for four photos: the failed and the completed one never reach the recogniser. The
    // single script entry served both.
    EXPECT_EQ(recognizer->calls(), 2);
}

TEST_F(PhotoOCRRunnerTest, AStoreReopenedAfterAQuitMidRunPicksThePhotoUpAgain)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("store.sqlite"));
    {
        // Lives only in this block, so the store is closed at its end with "processing" already on
        // disk, as after a quit during a run.
        auto opened = test::openFileStore(path);
        ASSERT_TRUE(opened.isOpen());
        ModelContext& first = opened.container->mainContext();
        Note* note = first.insert(std::make_unique<Note>(QStringLiteral("Photo note")));
        auto* photo = first.insert(std::make_unique<PhotoAttachment>(
            test::encodedImage(test::renderTextImage({ QStringLiteral("x") }), "JPEG"), std::nullopt, 0, note));
        photo->setOcrStatus(QStringLiteral("processing"));
        ASSERT_TRUE(first.save());
    }
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    ModelContext& second = reopened.container->mainContext();
    auto fake = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput> { test::recognised({ line(QStringLiteral("Found again"), 0.8f) }) });
    OCRService ocr(fake);
    // Declared after the store and the service it uses, so it is destroyed before both of them.
    PhotoOCRRunner resumed(second, ocr, [] { return fixedNow; });
    EXPECT_EQ(resumed.resumeUnfinishedRuns(), 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return resumed.runningCount() == 0; }));
    const auto photos = second.fetch<PhotoAttachment>();
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos.front()->ocrText(), QStringLiteral("Found again"));
    EXPECT_FALSE(second.hasChanges());
}

TEST_F(PhotoOCRRunnerTest, ARunStartedAgainReplacesTheEarlierOne)
{
    start({ test::recognised({ line(QStringLiteral("First reading"), 0.5f) }),
            test::recognised({ line(QStringLiteral("Second reading"), 0.9f) }) },
          true);
    PhotoAttachment* photo = newPhoto(newNote());
    QSignalSpy finished(runner.get(), &PhotoOCRRunner::photoOCRFinished);
    runner->runPhotoOCR(*photo);
    runner->runPhotoOCR(*photo);
    // Both recognitions must have begun before the gate opens, otherwise the first could finish
    // before the second had started.
    ASSERT_TRUE(recognizer->waitForCalls(2));
    recognizer->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return finished.size() == 1 && runner->runningCount() == 0; }));
    // Which reading the recogniser gave which call is up to the worker order; only the second
    // run may write, and it writes once.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(photo->ocrStatus(), QStringLiteral("completed"));
}

TEST_F(PhotoOCRRunnerTest, ARunnerDestroyedWhileARecognitionRunsIsNeverCalledBack)
{
    start({ test::recognised({ line(QStringLiteral("Read too late"), 0.9f) }) }, true);
    PhotoAttachment* photo = newPhoto(newNote());
    runner->runPhotoOCR(*photo);
    ASSERT_TRUE(recognizer->waitForCalls(1));
    // The recognition is still held here, so its result can only come after the runner is gone.
    runner.reset();
    recognizer->open();
    service.reset(); // waits for the recognition, which then ends with nobody to tell
    // Waits for something that must not happen, hence the short limit of 100 and the expected
    // false.
    EXPECT_FALSE(test::processEventsUntil([photo] { return photo->ocrStatus() != QStringLiteral("processing"); }, 100));
    EXPECT_EQ(photo->ocrText(), QString());
    EXPECT_EQ(saves, 0);
}

TEST_F(PhotoOCRRunnerTest, AttachingImagesMakesPhotosAfterTheNotesOwnAndRecognisesEach)
{
    start({ test::recognised({ line(QStringLiteral("Attached text"), 0.9f) }) });
    Note* note = newNote();
    // Takes sort order 0, so the attached photos are expected to carry on at 1 and 2.
    newPhoto(note)->setOcrStatus(QStringLiteral("completed"));
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::white);
    QImage small(300, 100, QImage::Format_ARGB32);
    small.fill(Qt::transparent);

    const auto added = runner->attachPhotos(*note, { preparePhoto(big), preparePhoto(small) });
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->sortOrder(), 1);
    EXPECT_EQ(added[1]->sortOrder(), 2);
    EXPECT_EQ(added[0]->note(), note);
    EXPECT_EQ(added[0]->ocrStatus(), QStringLiteral("processing"));
    // The longer side is cut to 2048 and the other follows: 3000 * 2048 / 4000 = 1536. For the
    // thumbnail the limit is 200: 3000 * 200 / 4000 = 150.
    EXPECT_EQ(decodeImage(*added[0]->imageData())->size(), QSize(2048, 1536));
    EXPECT_EQ(decodeImage(*added[0]->thumbnailData())->size(), QSize(200, 150));
    EXPECT_EQ(decodeImage(*added[1]->imageData())->size(), QSize(300, 100));
    // 100 * 200 / 300 is 66.7, which rounds to 67. The stored image above keeps its 300 by 100,
    // being under the limit already.
    EXPECT_EQ(decodeImage(*added[1]->thumbnailData())->size(), QSize(200, 67));
    EXPECT_EQ(preparePhoto(big).preview.size(), QSize(200, 150)) << "the pending lists show the thumbnail's pixels";
    ASSERT_TRUE(finishes());
    EXPECT_EQ(added[1]->ocrText(), QStringLiteral("Attached text"));
    EXPECT_EQ(note->photos().size(), 3u);
}

} // namespace
} // namespace pellora
