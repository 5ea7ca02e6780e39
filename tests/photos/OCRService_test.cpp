/*
 * Follows an image from its encoded bytes to filtered text: decoding, the hand-over to a
 * recogniser, the clean-up of what it saw, and the errors a caller gets instead. The earlier
 * service tests put a scripted recogniser behind the service, so they can count its calls, read
 * the request it was given or hold it in the middle of a call. The later ones run Tesseract on
 * images drawn in the test. Results come back through futures, which one helper turns into either
 * a result or an error.
 */
#include "photos/OCRService.h"

#include "photos/PhotoTestSupport.h"
#include "photos/TesseractTextRecognizer.h"
#include "support/LoadedLibraries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>


namespace pellora {
namespace {

using test::line;
using Result = OCRService::OCRResult;

// Waits for the future and gives its result, or the error it failed with.
std::variant<Result, OCRError> outcomeOf(QFuture<Result> future)
{
    try {
        return test::await(future, "the recognised text");
    } catch (const OCRError& error) {
        // Only an OCRError becomes a value. Any other exception leaves the helper and ends the
        // calling test.
        return error;
    }
}

TEST(OCRErrorTest, SaysWhatWentWrongInTheUsersWords)
{
    EXPECT_EQ(OCRError::invalidImage().errorDescription(), QStringLiteral("Could not process image data"));
    EXPECT_EQ(OCRError::noTextFound().errorDescription(), QStringLiteral("No text found in image"));
    EXPECT_EQ(OCRError::visionError(QStringLiteral("The engine stopped.")).errorDescription(),
              QStringLiteral("OCR failed: The engine stopped."));
    EXPECT_STREQ(OCRError::invalidImage().what(), "Could not process image data");
}

// The observation without a candidate adds nothing to the sum but one to the divisor: (1.0 + 0 +
// 0.5) / 3 = 0.5. It is left out of the line count and leaves no empty line in the text.
TEST(ProcessObservationsTest, MeanConfidenceCountsLinesWithoutACandidate)
{
    const Result result = OCRService::processObservations(
        { line(QStringLiteral("First line"), 1.0f), TextObservation {}, line(QStringLiteral("Second line"), 0.5f) });
    EXPECT_DOUBLE_EQ(result.confidence, 0.5);
    EXPECT_EQ(result.lineCount, 2);
    EXPECT_EQ(result.text, QStringLiteral("First line\nSecond line"));
}

TEST(ProcessObservationsTest, NothingRecognisedIsAnEmptyResult)
{
    // With no observations the mean must not be worked out as 0 / 0: that gives NaN, which equals
    // nothing, itself included, and this comparison would fail.
    EXPECT_EQ(OCRService::processObservations({}), Result());
}

TEST(ProcessObservationsTest, FilteredLinesStillCountInConfidenceAndLineCount)
{
    // A clock time, a battery level and a button caption are all dropped from the text, yet the
    // mean is still (0.9 + 0.7 + 0.8) / 3 = 0.8.
    const Result result = OCRService::processObservations(
        { line(QStringLiteral("9:41"), 0.9f), line(QStringLiteral("87%"), 0.7f), line(QStringLiteral("SHARE"), 0.8f) });
    EXPECT_EQ(result.text, QString());
    EXPECT_EQ(result.lineCount, 3);
    // These floats have no exact binary form and widening them to double keeps their error, hence
    // the tolerance. The test with 1.0 and 0.5 can compare closely because both are exact.
    EXPECT_NEAR(result.confidence, 0.8, 1e-6);
}

TEST(ProcessObservationsTest, BlankLinesCollapseToOneAndTheEndsAreTrimmed)
{
    // The blank first observation passes the filter and goes only when the ends of the joined text
    // are trimmed. The run of five line breaks shrinks to two, which is one empty line. "Menu" is
    // dropped as a caption but still makes the count four.
    const Result result = OCRService::processObservations({
        line(QStringLiteral("   "), 0.5f),
        line(QStringLiteral("Title\n\n\n\n\nBody"), 0.5f),
        line(QStringLiteral("Menu"), 0.5f),
        line(QStringLiteral("Last\n\n"), 0.5f),
    });
    EXPECT_EQ(result.text, QStringLiteral("Title\n\nBody\nLast"));
    EXPECT_EQ(result.lineCount, 4);
}

TEST(ProcessObservationsTest, KeptLinesStayUntrimmedInside)
{
    // Trimming works on the joined text and not on each line, so the two spaces before the second
    // line survive.
    const Result result = OCRService::processObservations(
        { line(QStringLiteral("Total"), 0.9f), line(QStringLiteral("  indented line"), 0.9f) });
    EXPECT_EQ(result.text, QStringLiteral("Total\n  indented line"));
}

TEST(OCRServiceTest, BytesThatAreNoImageAreRefusedBeforeRecognition)
{
    auto recognizer = std::make_shared<test::FakeTextRecognizer>();
    OCRService service(recognizer);
    // Nothing at all, plain text, and a PNG signature with no image behind it. The last one shows
    // that recognising a format by its first bytes is not enough; the image has to decode.
    for (const QByteArray& bytes : { QByteArray(), QByteArray("not an image at all"), QByteArray("\x89PNG\r\n\x1a\n", 8) }) {
        const auto outcome = outcomeOf(service.extractText(bytes, RecognitionLevel::accurate, OCRService::defaultLanguages()));
        ASSERT_TRUE(std::holds_alternative<OCRError>(outcome));
        EXPECT_EQ(std::get<OCRError>(outcome).errorDescription(), QStringLiteral("Could not process image data"));
    }
    // The same error text could also come from a later step, so the call count is what proves that
    // the recogniser was never asked.
    EXPECT_EQ(recognizer->calls(), 0);
}

TEST(OCRServiceTest, ARecogniserFailureIsAVisionError)
{
    // The recogniser reports trouble inside its output rather than by throwing. The service turns
    // that into an OCRError and puts "OCR failed: " before the message.
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput> { test::recognitionFailure(QStringLiteral("Out of memory.")) });
    OCRService service(recognizer);
    const auto outcome = outcomeOf(service.extractText(test::encodedImage(test::renderTextImage({ QStringLiteral("x") })),
                                                       RecognitionLevel::accurate, OCRService::defaultLanguages()));
    ASSERT_TRUE(std::holds_alternative<OCRError>(outcome));
    EXPECT_EQ(std::get<OCRError>(outcome).errorDescription(), QStringLiteral("OCR failed: Out of memory."));
}

TEST(OCRServiceTest, HandsTheRecogniserOpaquePixelsAndTheRequest)
{
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput> { test::recognised({ line(QStringLiteral("Hello world"), 0.75f) }) });
    OCRService service(recognizer);
    // Every pixel is see-through, so an alpha channel that got past the service would show up in
    // the recogniser's record. The size must arrive unchanged: removing the transparency may not
    // scale or crop the image.
    QImage transparent(320, 240, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const auto outcome = outcomeOf(service.extractText(test::encodedImage(transparent), RecognitionLevel::fast,
                                                       { QStringLiteral("de-DE"), QStringLiteral("en-US") }));
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    // 0.75 is exact both as float and as double, so the whole result can be compared at once.
    EXPECT_EQ(std::get<Result>(outcome), (Result { QStringLiteral("Hello world"), 0.75, 1 }));
    EXPECT_EQ(recognizer->lastImageSize(), QSize(320, 240));
    EXPECT_FALSE(recognizer->lastImageHadAlpha());
    EXPECT_EQ(recognizer->lastRequest().level, RecognitionLevel::fast);
    // The languages must arrive in the order the caller gave them, not sorted or reduced to one.
    EXPECT_EQ(recognizer->lastRequest().languages, (QStringList { QStringLiteral("de-DE"), QStringLiteral("en-US") }));
    // The caller has no say in this through extractText here; the service sets it in the request
    // by itself.
    EXPECT_TRUE(recognizer->lastRequest().usesLanguageCorrection);
}

TEST(OCRServiceTest, AnImageInMemoryIsRecognisedFromItsJpegEncoding)
{
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput> { test::recognised({ line(QStringLiteral("Receipt"), 0.9f) }) });
    OCRService service(recognizer);
    const auto outcome = outcomeOf(service.extractText(test::renderTextImage({ QStringLiteral("Receipt") }), 0.8,
                                                       RecognitionLevel::accurate, OCRService::defaultLanguages()));
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    EXPECT_EQ(std::get<Result>(outcome).text, QStringLiteral("Receipt"));
    // No size was given to the drawing helper above, so this number follows its default size and
    // has to change along with it.
    EXPECT_EQ(recognizer->lastImageSize(), QSize(1400, 400));

    // A null image has nothing to encode, and the caller sees the same kind of error as for bytes
    // that don't decode.
    const auto nothing = outcomeOf(service.extractText(QImage(), 0.8, RecognitionLevel::accurate, {}));
    ASSERT_TRUE(std::holds_alternative<OCRError>(nothing));
    EXPECT_EQ(std::get<OCRError>(nothing).kind(), OCRError::Kind::invalidImage);
}

TEST(OCRServiceTest, GoingAwayStopsTheRunningRecognitionsAndDropsTheQueuedOnes)
{
    // The last argument makes the recogniser hold its calls open, so a recognition can't finish by
    // itself before the service goes away.
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput> { test::recognised({ line(QStringLiteral("Never delivered"), 0.9f) }) }, true);
    const QByteArray image = test::encodedImage(test::renderTextImage({ QStringLiteral("x") }));
    // Declared outside the block because the futures are looked at after the service is gone.
    QList<QFuture<Result>> futures;
    {
        OCRService service(recognizer);
        // Three requests against room for two at a time: the first two run and the third waits.
        // The checks on futures[2] rest on that limit and need changing if it does.
        for (int i = 0; i < 3; ++i)
            futures.append(service.extractText(image, RecognitionLevel::accurate, OCRService::defaultLanguages()));
        // Makes sure that both places are taken before the block ends. Without the wait the
        // service could be destroyed before anything had started, and the running case would go
        // untested.
        ASSERT_TRUE(recognizer->waitForCalls(OCRService::maxConcurrentRecognitions));
    } // held calls end only because the service asked them to stop
    EXPECT_EQ(recognizer->calls(), OCRService::maxConcurrentRecognitions) << "the queued one never started";
    for (int i = 0; i < OCRService::maxConcurrentRecognitions; ++i) {
        const auto outcome = outcomeOf(futures[i]);
        ASSERT_TRUE(std::holds_alternative<OCRError>(outcome));
        EXPECT_EQ(std::get<OCRError>(outcome).kind(), OCRError::Kind::visionError);
    }
    // The queued request was cancelled without ever getting a result or an error, so there is
    // nothing to take from its future and only its state is checked.
    EXPECT_TRUE(futures[2].isCanceled());
}

TEST(TesseractLanguagesTest, MapsLanguageTagsToTesseractNames)
{
    EXPECT_EQ(tesseractLanguages({ QStringLiteral("en-US") }), QStringLiteral("eng"));
    // Both English tags lead to the same name, which is listed once, and German stays first
    // because it was asked for first.
    EXPECT_EQ(tesseractLanguages({ QStringLiteral("de-DE"), QStringLiteral("en-GB"), QStringLiteral("en-US") }),
              QStringLiteral("deu+eng"));
    EXPECT_EQ(tesseractLanguages({ QStringLiteral("zh-Hant-TW") }), QStringLiteral("chi_tra"));
    // An unknown tag and an empty list both fall back to English, so the engine is still given a
    // language.
    EXPECT_EQ(tesseractLanguages({ QStringLiteral("xx-YY") }), QStringLiteral("eng"));
    EXPECT_EQ(tesseractLanguages({}), QStringLiteral("eng"));
}

// ---- Tesseract's module, opened on first use ----

// Looked at before main(), once the loader has mapped every library this program links.
const bool tesseractLoadedAtStart = test::isLoaded("libtesseract");

// Tesseract and the thirty-odd libraries it brings are loaded by the first recognition, not
// when a program using the recogniser (the app) starts; without the module a recognition fails
// with a sentence that says what is missing, and one found later is not taken for it.
TEST(TesseractModule, IsOpenedByTheFirstRecognitionAndItsAbsenceIsSaid)
{
    // The value was taken before any test ran, so the order of the tests doesn't matter. Asking at
    // this point could find a library that an earlier recognition had already opened.
    EXPECT_FALSE(tesseractLoadedAtStart) << "a program linking the recogniser loads Tesseract at its start";

    // An empty folder as the only place to look makes the module impossible to find, even where it
    // is installed.
    const test::TemporaryFolder empty;
    OCRService without { makeTesseractTextRecognizer({ empty.path() }) };
    const auto missing = outcomeOf(without.extractText(test::encodedImage(test::renderTextImage({ QStringLiteral("Invoice 2024") })),
                                                       RecognitionLevel::accurate, OCRService::defaultLanguages()));
    ASSERT_TRUE(std::holds_alternative<OCRError>(missing));
    EXPECT_EQ(std::get<OCRError>(missing).errorDescription(),
              QStringLiteral("OCR failed: Text in photos can't be recognised: the app's part that reads it "
                             "(libpellora-tesseract.so) is missing. Reinstall Pellora AI."));

    // Runs after the failure on purpose: the missing module must not be remembered for later
    // recognisers in the same process. Given no folders, this one looks in its default places.
    OCRService with { makeTesseractTextRecognizer() };
    const auto read = outcomeOf(with.extractText(test::encodedImage(test::renderTextImage({ QStringLiteral("Invoice 2024") })),
                                                 RecognitionLevel::accurate, OCRService::defaultLanguages()));
    // The streamed part is evaluated only when the assertion fails. That is why it may take the
    // error out of the variant, which would throw if a result were in it.
    ASSERT_TRUE(std::holds_alternative<Result>(read)) << std::get<OCRError>(read).what();
    EXPECT_EQ(std::get<Result>(read).text, QStringLiteral("Invoice 2024"));
    EXPECT_TRUE(test::isLoaded("libtesseract"));
}

// ---- The real recogniser, on images rendered here ----

class TesseractOCRTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own service and recogniser,
    // and both are gone before the next one begins.
    OCRService service { makeTesseractTextRecognizer() };

    std::variant<Result, OCRError> recognise(const QImage& image)
    {
        return outcomeOf(service.extractText(test::encodedImage(image), RecognitionLevel::accurate,
                                             OCRService::defaultLanguages()));
    }
};

TEST_F(TesseractOCRTest, ReadsRenderedLinesWithTheirConfidence)
{
    const auto outcome = recognise(test::renderTextImage({ QStringLiteral("Invoice 2024"), QStringLiteral("Total due 42.50") }));
    ASSERT_TRUE(std::holds_alternative<Result>(outcome)) << std::get<OCRError>(outcome).what();
    const Result& result = std::get<Result>(outcome);
    EXPECT_EQ(result.text, QStringLiteral("Invoice 2024\nTotal due 42.50"));
    EXPECT_EQ(result.lineCount, 2);
    // Only a range is asked for, since the exact confidence is the engine's own affair and can
    // shift with its version or language data.
    EXPECT_GT(result.confidence, 0.5);
    EXPECT_LE(result.confidence, 1.0);
}

TEST_F(TesseractOCRTest, ReadsTextOnATransparentImageAsOnWhitePaper)
{
    // Opaque black glyphs on transparent pixels (a screenshot of dark text): they must read as
    // text on a page, not as black on black.
    QImage text(1400, 300, QImage::Format_ARGB32);
    // This colour is black with zero alpha. Simply dropping the alpha channel would therefore
    // leave a black page under the black glyphs.
    text.fill(Qt::transparent);
    const QImage glyphs = test::renderTextImage({ QStringLiteral("Meeting notes") }, QSize(1400, 300));
    // The soft grey edges of the letters are split at the middle: darker pixels become fully
    // opaque black and lighter ones stay fully transparent, so no half-transparent pixel takes
    // part.
    for (int y = 0; y < glyphs.height(); ++y)
        for (int x = 0; x < glyphs.width(); ++x)
            if (qGray(glyphs.pixel(x, y)) < 128)
                text.setPixel(x, y, qRgba(0, 0, 0, 255));
    const auto outcome = recognise(text);
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    EXPECT_EQ(std::get<Result>(outcome).text, QStringLiteral("Meeting notes"));
}

TEST_F(TesseractOCRTest, ARecognitionAskedToStopEndsWithAFailure)
{
    // Set before the call, so the outcome doesn't hang on timing. The request holds only a pointer
    // to the flag, which therefore has to outlive the call.
    const std::atomic<bool> stop { true };
    const RecognitionOutput output = makeTesseractTextRecognizer()->recognize(
        test::renderTextImage({ QStringLiteral("Invoice 2024") }),
        RecognitionRequest { RecognitionLevel::accurate, OCRService::defaultLanguages(), true, &stop });
    ASSERT_TRUE(output.failure.has_value());
    // A stopped recognition hands over no partial lines along with its failure.
    EXPECT_TRUE(output.observations.empty());
}

namespace {

// Linux keeps one directory per thread here, so counting the directories counts the threads, the
// calling one included.
int threadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString threadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread can end between the listing and the opening of its file. Its number then stands
        // in the list in place of its name.
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : task);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// Idle OpenMP threads count against the processors and slow every other team in the process (the
// chat's), so a recognition's worker and the team Tesseract started on it end with the work.
TEST_F(TesseractOCRTest, ARecognitionLeavesNoThreadsBehind)
{
    // Qt converts large images on its shared pool; its idle threads would stay 30 s.
    QThreadPool& shared = *QThreadPool::globalInstance();
    const int sharedExpiry = shared.expiryTimeout();
    shared.setExpiryTimeout(0);
    // Runs however the test is left, also when an assertion returns early, so later tests find the
    // shared pool as it was.
    const auto restore = qScopeGuard([&] { shared.setExpiryTimeout(sharedExpiry); });
    const int before = threadsOfThisProcess();
    const auto outcome = recognise(test::renderTextImage(
        { QStringLiteral("Invoice 2024"), QStringLiteral("Total due 42.50"), QStringLiteral("Paid in full") }));
    ASSERT_TRUE(std::holds_alternative<Result>(outcome)) << std::get<OCRError>(outcome).what();
    // The result can arrive a little before the threads that made it have ended, so the count is
    // polled. Fewer threads than before are fine too, as some left from earlier tests may end in
    // the meantime.
    EXPECT_TRUE(test::pollUntil([&] { return threadsOfThisProcess() <= before; }, std::chrono::seconds(10)))
        << threadsOfThisProcess() << " threads, " << before << " before the recognition: " << threadNames().toStdString();
}

TEST_F(TesseractOCRTest, ABlankImageGivesEmptyText)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto outcome = recognise(blank);
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    // A page without text is a success equal to a default result, not an error.
    EXPECT_EQ(std::get<Result>(outcome), Result());
}

TEST_F(TesseractOCRTest, ReadsAnExifRotatedPhotoUpright)
{
    // A JPEG stored sideways with an orientation tag saying to turn it back: written as a
    // rotated image, tagged by hand below.
    const QImage upright = test::renderTextImage({ QStringLiteral("Upright text") }, QSize(1000, 240));
    // Qt turns clockwise for positive angles, so this lays the picture a quarter turn to the left,
    // and the 1000 × 240 image becomes 240 × 1000. The clockwise turn asked for by the tag undoes
    // it.
    QTransform quarter;
    quarter.rotate(-90);
    const QByteArray jpeg = test::encodedImage(upright.transformed(quarter), "JPEG");
    // APP1 Exif segment with one IFD entry: Orientation (0x0112) = 6 (turn 90° clockwise to view).
    QByteArray exif = QByteArray::fromHex("FFE10022457869660000" "4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
    // The first two bytes of a JPEG are its start marker. The segment goes directly behind them,
    // ahead of everything the encoder wrote.
    const QByteArray tagged = jpeg.left(2) + exif + jpeg.mid(2);
    const auto outcome = outcomeOf(service.extractText(tagged, RecognitionLevel::accurate, OCRService::defaultLanguages()));
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    EXPECT_EQ(std::get<Result>(outcome).text, QStringLiteral("Upright text"));
}

} // namespace
} // namespace pellora
