/*
 * Checks a photo attachment first on its own and then inside a store. Three tests need no
 * container: they cover the values a new photo starts with, when it reports OCR text, and the
 * mapping between status strings and OCRStatus. The last one inserts a note and a photo into an
 * in-memory container and links them. The status is held as a plain string and converted
 * separately, which is why an unrecognised one can survive a save.
 */
#include "store/PhotoAttachment.h"

#include "store/Note.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(PhotoAttachmentTest, NewPhotoStartsPendingWithItsArguments)
{
    // The clock is read on both sides of the constructor, so createdAt can be checked as a range.
    // Both bounds are inclusive because all three readings may fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    PhotoAttachment photo(QByteArray("image"), QByteArray("thumb"), 4, nullptr);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(photo.id().size(), 36);
    EXPECT_EQ(photo.imageData(), QByteArray("image"));
    EXPECT_EQ(photo.thumbnailData(), QByteArray("thumb"));
    EXPECT_EQ(photo.sortOrder(), 4);
    EXPECT_EQ(photo.ocrStatus(), QStringLiteral("pending"));
    EXPECT_TRUE(photo.ocrText().isEmpty());
    EXPECT_EQ(photo.ocrConfidence(), 0.0);
    EXPECT_FALSE(photo.ocrProcessedAt().has_value());
    EXPECT_FALSE(photo.originalFileName().has_value());
    EXPECT_TRUE(photo.chunks().empty());
    EXPECT_EQ(photo.note(), nullptr);
    EXPECT_LE(before, photo.createdAt());
    EXPECT_LE(photo.createdAt(), after);
    EXPECT_FALSE(photo.hasOCRText());
}

TEST(PhotoAttachmentTest, HasOcrTextNeedsCompletedExactlyAndAnyText)
{
    struct Case {
        const char* status;
        const char* text;
        bool expected;
    };
    // Status is compared case-sensitively and text is not trimmed: "completed" with a single space
    // gives true, "Completed" with "text" gives false.
    const Case cases[] = {
        { "completed", "", false },      { "Completed", "text", false }, { "processing", "text", false },
        { "completed", " ", true },      { "completed", "text", true },  { "failed", "text", false },
        { "COMPLETED", "text", false },
    };
    for (const auto& c : cases) {
        PhotoAttachment photo(std::nullopt, std::nullopt, 0, nullptr);
        photo.setOcrStatus(QString::fromLatin1(c.status));
        photo.setOcrText(QString::fromLatin1(c.text));
        EXPECT_EQ(photo.hasOCRText(), c.expected) << c.status << " / '" << c.text << "'";
    }
}

TEST(PhotoAttachmentTest, OcrStatusRawValues)
{
    using S = PhotoAttachment::OCRStatus;
    // std::pair deduces const char* for each literal, whatever its length, so the list elements
    // share one type as the loop requires.
    for (const auto& [status, raw] : { std::pair { S::pending, "pending" }, std::pair { S::processing, "processing" },
                                       std::pair { S::completed, "completed" }, std::pair { S::failed, "failed" } }) {
        EXPECT_EQ(PhotoAttachment::rawValue(status), QLatin1String(raw));
        EXPECT_EQ(PhotoAttachment::ocrStatusFromRawValue(QLatin1String(raw)), status);
    }
    EXPECT_EQ(PhotoAttachment::ocrStatusFromRawValue(QStringLiteral("Completed")), std::nullopt);
    // A null string gives no status; it does not fall back to pending.
    EXPECT_EQ(PhotoAttachment::ocrStatusFromRawValue(QString()), std::nullopt);
}

TEST(PhotoAttachmentTest, BelongsToANoteOnlyOnceAddedToOne)
{
    auto container = test::makeMemoryContainer();
    ASSERT_TRUE(container);
    auto& context = container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("n")));
    auto* loose = context.insert(std::make_unique<PhotoAttachment>(QByteArray("a"), std::nullopt, 0, nullptr));
    EXPECT_TRUE(note->photos().empty());
    // Linking from the photo's side is enough: the note lists the photo at once, before any save.
    ASSERT_TRUE(loose->setNote(note));
    EXPECT_EQ(note->photos(), std::vector<PhotoAttachment*> { loose });

    // An unknown stored status is kept as it is and gives no OCRStatus.
    loose->setOcrStatus(QStringLiteral("queued"));
    ASSERT_TRUE(context.save());
    EXPECT_EQ(loose->ocrStatus(), QStringLiteral("queued"));
    EXPECT_EQ(PhotoAttachment::ocrStatusFromRawValue(loose->ocrStatus()), std::nullopt);
}

} // namespace
} // namespace pellora
