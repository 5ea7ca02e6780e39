// The texts and choices of a note-list row, read without painting it.
#include "notes/NoteRowContent.h"
#include "notes/NoteRowThumbnails.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/notelist/NoteRowText.h"
#include "support/EventLoop.h"
#include "support/ImageBytes.h"
#include "support/LargeImages.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// The thumbnail once the worker has decoded it; none when it has none or it is no image.
std::optional<QImage> decodedThumbnail(NoteRowThumbnails& cache, const Note& note)
{
    // The first call only asks for the thumbnail, so its result is dropped; the second reads what
    // the worker left in the cache. The wait is for the whole cache, not for this note alone.
    cache.thumbnailImage(note);
    EXPECT_TRUE(test::processEventsUntil([&] { return cache.pendingCount() == 0; }));
    return cache.thumbnailImage(note);
}

QByteArray pngOf(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return test::encodedImage(image);
}

// The clock is fixed at 15:00 UTC on 20 May 2026 and the calendar uses UTC too, so the date texts
// do not depend on the machine or the day of the run. The context is a reference into the
// container, so the container has to be declared before it.
struct RowFixture : ::testing::Test {
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    const QDateTime now {QDate(2026, 5, 20), QTime(15, 0), QTimeZone::utc()};
    const DayCalendar calendar {QCalendar(), QTimeZone::utc()};

    Note& note(const QString& body, const QStringList& tags = {}, NoteType type = NoteType::sticky)
    {
        Note* made = context.insert(std::make_unique<Note>(body, QStringLiteral("Title"), Note::defaultColor, tags,
                                                           false, false, type));
        // The two dates lie months apart, and the update falls on the same day as the fixed clock.
        // That way a row that picks the wrong one gives another text.
        made->setCreatedAt(QDateTime(QDate(2026, 1, 10), QTime(8, 0), QTimeZone::utc()));
        made->setUpdatedAt(QDateTime(QDate(2026, 5, 20), QTime(9, 41), QTimeZone::utc()));
        return *made;
    }

    // The thumbnail may be left out, which gives a photo that counts as attached but has no bytes
    // to decode.
    PhotoAttachment& photo(Note& owner, qint64 sortOrder, std::optional<QByteArray> thumbnail)
    {
        return *context.insert(std::make_unique<PhotoAttachment>(std::nullopt, thumbnail, sortOrder, &owner));
    }

    // Expected dates come from the same function the rows use, so these tests check which date is
    // chosen and how it is joined to the rest, not how a date is spelled.
    QString dateOf(const QDateTime& date) const { return NoteRowText::rowDateText(date, now, calendar); }
};

} // namespace

TEST_F(RowFixture, MetadataLineJoinsItsParts)
{
    Note& plain = note("nothing to tick");
    EXPECT_EQ(NoteRowContent::rowMetadataLine(plain, NoteRowContent::inputsFor(plain), now, calendar), dateOf(plain.updatedAt()));
    NoteRowInputs created = NoteRowContent::inputsFor(plain);
    created.showsCreatedDate = true;
    EXPECT_EQ(NoteRowContent::rowMetadataLine(plain, created, now, calendar), dateOf(plain.createdAt()));
    // Without this, the two checks above could both pass while the row ignored the choice between
    // created and updated.
    EXPECT_NE(dateOf(plain.createdAt()), dateOf(plain.updatedAt()));

    Note& checklist = note("☑ one\n☐ two\n☐ three");
    EXPECT_EQ(NoteRowContent::rowMetadataLine(checklist, NoteRowContent::inputsFor(checklist), now, calendar),
              dateOf(checklist.updatedAt()) + "  ·  1 of 3 done");

    // The count is set by hand on the inputs, as the note itself has no sub-notes here. One and
    // two cover the singular and the plural.
    for (const auto& [children, text] : {std::pair {1, "1 sub-note"}, std::pair {2, "2 sub-notes"}}) {
        NoteRowInputs parent = NoteRowContent::inputsFor(plain);
        parent.childCount = children;
        EXPECT_EQ(NoteRowContent::rowMetadataLine(plain, parent, now, calendar),
                  dateOf(plain.updatedAt()) + "  ·  " + text);
    }

    // Four tags go in and three come out, after the type's name: the fourth, "d", is dropped
    // without any sign of it.
    Note& minutes = note("agenda", {"a", "b", "c", "d"}, NoteType::minutes);
    EXPECT_EQ(NoteRowContent::rowMetadataLine(minutes, NoteRowContent::inputsFor(minutes), now, calendar),
              dateOf(minutes.updatedAt()) + "  ·  Minutes  ·  #a #b #c");
}

TEST_F(RowFixture, TitleAndSecondLine)
{
    Note& blank = *context.insert(std::make_unique<Note>());
    EXPECT_EQ(NoteRowContent::title(blank), "New Note");
    EXPECT_EQ(NoteRowContent::secondLine(blank, {}), "");

    Note& shopping = note("milk and bread");
    EXPECT_EQ(NoteRowContent::title(shopping), "Title");
    EXPECT_EQ(NoteRowContent::secondLine(shopping, {}), "milk and bread");
    EXPECT_EQ(NoteRowContent::secondLine(shopping, "zebra"), "milk and bread") << "no match: the preview";
    EXPECT_EQ(NoteRowContent::secondLine(shopping, "   "), "milk and bread") << "a blank search";

    // The word "card" is in neither the title nor the body, so the only match is the text read
    // from the photo. That is what switches the second line from the preview to an excerpt marked
    // as coming from a photo.
    PhotoAttachment& receipt = photo(shopping, 0, std::nullopt);
    receipt.setOcrText("TOTAL 12.50 paid by card");
    receipt.setOcrStatus("completed");
    EXPECT_TRUE(NoteRowContent::secondLine(shopping, "card").startsWith("In photo: "));
}

TEST_F(RowFixture, ThumbnailIsTheFirstPhotoBySortOrder)
{
    Note& album = note("photos");
    EXPECT_EQ(NoteRowContent::thumbnailPhoto(album), nullptr);
    // The photo with the higher sort order is inserted first, so taking the first one stored would
    // give red. Sort order 1 beats 3, and blue beats green because it was stored earlier.
    PhotoAttachment& later = photo(album, 3, pngOf({8, 8}, Qt::red));
    PhotoAttachment& first = photo(album, 1, pngOf({8, 8}, Qt::blue));
    photo(album, 1, pngOf({8, 8}, Qt::green)); // an equal sort order later in stored order loses
    EXPECT_EQ(NoteRowContent::thumbnailPhoto(album), &first);
    EXPECT_NE(NoteRowContent::thumbnailPhoto(album), &later);
    EXPECT_EQ(NoteRowContent::thumbnailLabel(1), "Has 1 photo");
    EXPECT_EQ(NoteRowContent::thumbnailLabel(2), "Has 2 photos");

    NoteRowThumbnails cache;
    EXPECT_FALSE(cache.thumbnailImage(album).has_value()) << "decoded on a worker, never during a paint";
    EXPECT_TRUE(cache.hasThumbnail(album)) << "its place is kept meanwhile";
    const std::optional<QImage> image = decodedThumbnail(cache, album);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::blue));
    // The helper has already asked twice and the check before it once, so this is one more request
    // for the same photo that must not raise the count.
    cache.thumbnailImage(album);
    EXPECT_EQ(cache.decodeCount(), 1) << "decoded once, then taken from the cache";

    // The label at the end counts all three photos, although only one of them supplies the
    // thumbnail.
    NoteRowInputs inputs = NoteRowContent::inputsFor(album);
    EXPECT_TRUE(NoteRowContent::accessibilityText(album, inputs, now, calendar, true).endsWith(", Has 3 photos"));
}

TEST_F(RowFixture, ThumbnailsWithoutImagesAndTheByteLimit)
{
    Note& missing = note("no bytes");
    photo(missing, 0, std::nullopt);
    Note& broken = note("not an image");
    photo(broken, 0, QByteArray("not a picture"));
    // One cache serves both notes: a photo without bytes and one whose bytes cannot be decoded
    // must both end with no thumbnail and nothing counted as cached.
    NoteRowThumbnails cache;
    EXPECT_FALSE(decodedThumbnail(cache, missing).has_value());
    EXPECT_FALSE(decodedThumbnail(cache, broken).has_value());
    EXPECT_FALSE(cache.hasThumbnail(missing));
    EXPECT_FALSE(cache.hasThumbnail(broken));
    EXPECT_EQ(cache.cachedCount(), 0);

    // Room for two 40 × 40 thumbnails (6400 bytes each): the third pushes the oldest out.
    NoteRowThumbnails small(2 * 40 * 40 * 4);
    // Each thumbnail is waited for before the next is asked for, which fixes their order of
    // arrival. The limit is 12800 bytes, so two fit exactly and a third would make 19200.
    std::vector<Note*> notes;
    for (int i = 0; i < 3; ++i) {
        notes.push_back(&note(QString("n%1").arg(i)));
        photo(*notes.back(), 0, pngOf({40, 40}, Qt::gray));
        ASSERT_TRUE(decodedThumbnail(small, *notes.back()).has_value());
    }
    EXPECT_EQ(small.cachedCount(), 2);
    EXPECT_LE(small.cachedBytes(), 2 * 40 * 40 * 4);
}

TEST_F(RowFixture, AThumbnailIsDecodedWithinTheImageBoundAtTheSizeARowShowsOnce)
{
    // An archive may bring any image as a thumbnail: 121 megapixels in a few kilobytes.
    Note& huge = note("huge");
    // Both sides are 11000 pixels, which would take 484 million bytes at four bytes a pixel. The
    // small size of the encoded data therefore says nothing about the cost of decoding it.
    photo(huge, 0, test::zeroPng({11000, 11000}, 1, 0));
    Note& large = note("large");
    photo(large, 0, pngOf({3000, 1500}, Qt::darkCyan));
    NoteRowThumbnails cache;
    EXPECT_FALSE(decodedThumbnail(cache, huge).has_value());
    EXPECT_FALSE(cache.hasThumbnail(huge)) << "its row gives the place back to its text";
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_FALSE(cache.thumbnailImage(huge).has_value());
    EXPECT_EQ(cache.decodeCount(), 1) << "a failure is kept: never decoded again";

    const std::optional<QImage> image = decodedThumbnail(cache, large);
    ASSERT_TRUE(image.has_value());
    // The source is twice as wide as it is high, so the longer side is brought down to the limit
    // and the other to half of it: the proportions are kept.
    EXPECT_EQ(image->size(), QSize(NoteRowThumbnails::decodedSide, NoteRowThumbnails::decodedSide / 2));
}

TEST_F(RowFixture, AccessibilityReadsTheMarksTitleAndLines)
{
    Note& marked = note("first line");
    marked.setPinned(true);
    marked.setStarred(true);
    // The marks come before the title and the date comes last. With false as the last argument no
    // photo label is added.
    EXPECT_EQ(NoteRowContent::accessibilityText(marked, NoteRowContent::inputsFor(marked), now, calendar, false),
              "Pinned, Starred, Title, first line, " + dateOf(marked.updatedAt()));
}
