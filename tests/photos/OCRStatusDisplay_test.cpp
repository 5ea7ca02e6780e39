/*
 * Checks what the user is shown about a photo's recognised text and about photos waiting to be
 * attached: badges, percentages, grid order, menu entries and labels. Most of it comes from plain
 * functions, so the tests compare their return values with literals and need no window. The import
 * tests go further: they give a PendingPhotoList a loader written in the test and see how many of
 * the picked files it takes on.
 */
#include "photos/OCRStatusDisplay.h"

#include "photos/PendingPhotoList.h"
#include "photos/PhotoImportSelection.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace pellora {
namespace {

using Status = PhotoAttachment::OCRStatus;
using Kind = OCRStatusBadgeAppearance::Kind;

TEST(OCRStatusDisplayTest, AnUnknownStoredStatusShowsAsPending)
{
    // The stored word has to match exactly, letter case included: "Completed" is as unknown as
    // "queued" or an empty string, and none of them is an error.
    EXPECT_EQ(displayedOCRStatus(QStringLiteral("completed")), Status::completed);
    EXPECT_EQ(displayedOCRStatus(QStringLiteral("Completed")), Status::pending);
    EXPECT_EQ(displayedOCRStatus(QStringLiteral("queued")), Status::pending);
    EXPECT_EQ(displayedOCRStatus(QString()), Status::pending);
}

TEST(OCRStatusDisplayTest, EachStatusHasItsBadge)
{
    EXPECT_EQ(ocrStatusBadge(Status::pending).kind, Kind::none);
    // Where no badge is drawn, there must be no name for a screen reader to announce either.
    EXPECT_TRUE(ocrStatusBadge(Status::pending).accessibleName.isEmpty());
    EXPECT_EQ(ocrStatusBadge(Status::processing).kind, Kind::spinner);
    EXPECT_EQ(ocrStatusBadge(Status::processing).accessibleName, QStringLiteral("Recognising text"));
    EXPECT_EQ(ocrStatusBadge(Status::completed).kind, Kind::completed);
    EXPECT_EQ(ocrStatusBadge(Status::completed).symbol, QStringLiteral("text.viewfinder"));
    EXPECT_EQ(ocrStatusBadge(Status::completed).accessibleName, QStringLiteral("Text recognised"));
    EXPECT_EQ(ocrStatusBadge(Status::failed).kind, Kind::failed);
    EXPECT_EQ(ocrStatusBadge(Status::failed).accessibleName, QStringLiteral("Text recognition failed"));
}

TEST(OCRStatusDisplayTest, TheDetailSheetsTextAreaFollowsStatusAndText)
{
    struct Case {
        const char* status;
        const char* text;
        PhotoTextState state;
        const char* message;
    };
    // The status decides before the text does: an unknown status with text still shows as pending,
    // and a failed one doesn't fall back on its old text. Only for a completed photo does it
    // matter whether the text is empty.
    const Case cases[] = {
        { "pending", "", PhotoTextState::pending, "Text extraction pending..." },
        { "bogus", "text", PhotoTextState::pending, "Text extraction pending..." },
        { "processing", "", PhotoTextState::processing, "Extracting text..." },
        { "completed", "Invoice", PhotoTextState::text, "" },
        { "completed", "", PhotoTextState::noText, "No text found in image" },
        { "failed", "old", PhotoTextState::failed, "Text extraction failed" },
    };
    for (const Case& c : cases) {
        const PhotoTextState state = photoTextState(QString::fromUtf8(c.status), QString::fromUtf8(c.text));
        EXPECT_EQ(state, c.state) << c.status;
        EXPECT_EQ(photoTextStateMessage(state), QString::fromUtf8(c.message)) << c.status;
    }
}

TEST(ConfidenceTest, PercentIsCutTowardZeroWithoutLosingAPercentToBinaryRounding)
{
    // In binary 0.57 × 100 comes out just under 57 and 0.29 × 100 just under 29, so a bare cut
    // would show 56 and 28. Rounding to the nearest would be wrong as well: 0.999 must give 99 and
    // 0.876 must give 87. Values outside 0 to 1 are held at the ends, and NaN, whose conversion to
    // int is undefined in C++, gives 0.
    const std::pair<double, int> cases[] = {
        { 0.876, 87 }, { 1.0, 100 }, { 0.999, 99 }, { 0.0, 0 }, { 0.57, 57 }, { 0.29, 29 },
        { 0.58, 58 },  { 0.8, 80 },  { 0.79, 79 },  { 0.5, 50 }, { 0.49, 49 }, { 0.009, 0 },
        { 1.7, 100 },  { -0.2, 0 },  { std::nan(""), 0 },
    };
    for (const auto& [confidence, percent] : cases)
        EXPECT_EQ(confidencePercent(confidence), percent) << confidence;
    EXPECT_EQ(confidenceLine(0.876), QStringLiteral("87% confidence"));
    EXPECT_EQ(confidenceLine(1.0), QStringLiteral("100% confidence"));
}

TEST(ConfidenceTest, TheReviewBadgeTiersAtEightyAndFiftyPercent)
{
    struct Case {
        double confidence;
        const char* symbol;
        const char* color;
        const char* text;
    };
    // Both limits belong to the better tier: 0.8 is already green and 0.79 still orange, 0.5 is
    // orange and 0.49 red.
    const Case cases[] = {
        { 0.8, "checkmark.circle.fill", "green", "80%" },
        { 0.79, "exclamationmark.circle.fill", "orange", "79%" },
        { 0.5, "exclamationmark.circle.fill", "orange", "50%" },
        { 0.49, "questionmark.circle.fill", "red", "49%" },
        { 0.876, "checkmark.circle.fill", "green", "87%" },
    };
    for (const Case& c : cases) {
        const ConfidenceBadgeAppearance badge = confidenceBadge(c.confidence);
        EXPECT_EQ(badge.symbol, QString::fromUtf8(c.symbol)) << c.confidence;
        EXPECT_EQ(badge.colorName, QString::fromUtf8(c.color)) << c.confidence;
        EXPECT_EQ(badge.text, QString::fromUtf8(c.text)) << c.confidence;
    }
    // Only a confidence above zero gets a badge, and one percent is enough.
    EXPECT_FALSE(showsConfidenceBadge(0.0));
    EXPECT_TRUE(showsConfidenceBadge(0.01));
}

TEST(PhotoGridTest, PhotosAreOrderedBySortOrderKeepingTiesInTheirOrder)
{
    PhotoAttachment a(std::nullopt, std::nullopt, 2, nullptr);
    PhotoAttachment zero(std::nullopt, std::nullopt, 0, nullptr);
    PhotoAttachment b(std::nullopt, std::nullopt, 2, nullptr);
    PhotoAttachment one(std::nullopt, std::nullopt, 1, nullptr);
    // The two photos with order 2 go in with others between them and must come out with a still
    // before b. A sort that isn't stable could swap them. The comparison is by pointer, so the
    // same objects have to come back.
    const auto ordered = photosInGridOrder({ &a, &zero, &b, &one });
    EXPECT_EQ(ordered, (std::vector<PhotoAttachment*> { &zero, &one, &a, &b }));
    EXPECT_TRUE(photosInGridOrder({}).empty());
}

TEST(PhotoGridTest, TheContextMenuOffersOnlyWhatApplies)
{
    using Item = PhotoMenuItem;
    // The first flag allows deleting and the second copying. Comparing whole vectors also fixes
    // the order, with deleting above copying.
    EXPECT_EQ(photoMenuItems(true, true), (std::vector<Item> { Item::deletePhoto, Item::copyText }));
    EXPECT_EQ(photoMenuItems(true, false), std::vector<Item> { Item::deletePhoto });
    EXPECT_EQ(photoMenuItems(false, true), std::vector<Item> { Item::copyText });
    EXPECT_TRUE(photoMenuItems(false, false).empty());
    EXPECT_EQ(photoMenuItemTitle(Item::deletePhoto), QStringLiteral("Delete Photo"));
    EXPECT_EQ(photoMenuItemTitle(Item::copyText), QStringLiteral("Copy Text"));
    EXPECT_EQ(photoCellAccessibleName(true), QStringLiteral("Photo with recognised text"));
    EXPECT_EQ(photoCellAccessibleName(false), QStringLiteral("Photo"));
}

// The numbers start at 1, and the paths need not exist, because the tests that import them replace
// the loader.
QList<QUrl> files(int count)
{
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/pictures/%1.png").arg(i)));
    return urls;
}

// The byte arrays are no real encodings. A photo is told from the others by the side of its
// preview.
PreparedPhoto preparedOfSize(int side)
{
    return PreparedPhoto { QImage(side, side, QImage::Format_RGB32), QByteArray("jpeg"), QByteArray("thumbnail") };
}

TEST(PhotoImportTest, OnlyTheRoomLeftIsFilledAndAFileThatIsNoImageStillUsesItsPlace)
{
    PendingPhotoList images;
    // Eight of ten places are taken, so two of the five files below are loaded. The first fails,
    // and the list ends at nine: the third file is not fetched to fill the gap.
    images.setPhotos(QList<PreparedPhoto>(8, preparedOfSize(10)));
    // Attached after the list is filled, so that setPhotos isn't counted among the changes.
    QSignalSpy changes(&images, &PendingPhotoList::changed);
    QList<QUrl> loaded;
    images.setFileLoader([&loaded](const QUrl& url) {
        loaded.append(url);
        if (url.fileName() == QStringLiteral("1.png"))
            return QtFuture::makeReadyFuture(PhotoLoad { std::nullopt, QStringLiteral("“1.png” wasn't added.") });
        return QtFuture::makeReadyFuture(PhotoLoad { preparedOfSize(20), {} });
    });
    EXPECT_EQ(images.importFiles(files(5), 10), 2);
    EXPECT_EQ(loaded, files(2));
    ASSERT_TRUE(test::processEventsUntil([&images] { return images.loadingCount() == 0; }));
    EXPECT_EQ(images.size(), 9);
    EXPECT_EQ(images.photos().last().preview.size(), QSize(20, 20));
    // Only the photo that joined is a change of the list; the failed file shows in the notice
    // instead.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(images.notice(), QStringLiteral("“1.png” wasn't added."));
}

TEST(PhotoImportTest, AFullListTakesNothing)
{
    EXPECT_TRUE(photoImportCandidates(files(3), 10, 10).isEmpty());
    // A list already over its limit has no room. The difference of 10 and 12 must not turn up as a
    // negative count.
    EXPECT_TRUE(photoImportCandidates(files(3), 12, 10).isEmpty());
    EXPECT_EQ(photoImportCandidates(files(3), 0, 10), files(3));
    PendingPhotoList images;
    images.setPhotos(QList<PreparedPhoto>(10, preparedOfSize(1)));
    int loads = 0;
    images.setFileLoader([&loads](const QUrl&) {
        ++loads;
        return QtFuture::makeReadyFuture(PhotoLoad { preparedOfSize(1), {} });
    });
    EXPECT_EQ(images.importFiles(files(2), 10), 0);
    // The loader must not even be called, as a file read for a full list would be wasted work.
    EXPECT_EQ(loads, 0);
}

TEST(PhotoImportTest, LabelsCountFromOne)
{
    // The caption takes a number of photos, while the two labels take an index from zero and add
    // one to it.
    EXPECT_EQ(pendingPhotosCaption(3), QStringLiteral("Photos to attach (3)"));
    EXPECT_EQ(removePhotoLabel(0), QStringLiteral("Remove photo 1"));
    EXPECT_EQ(pendingPhotoLabel(1), QStringLiteral("Photo 2"));
    const QString filter = photoImportNameFilters().join(QLatin1Char(';'));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.png")));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.jpeg")));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.tiff")));
    // HEIC is on offer exactly when it can be read, so the test holds on machines with and without
    // support for it.
    EXPECT_EQ(filter.contains(QStringLiteral("*.heic")), canImportHeic());
}

} // namespace
} // namespace pellora
