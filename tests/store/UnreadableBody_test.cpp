// A value kept outside a record's row that the store cannot read for a moment: a caller that
// writes or exports it learns so, with the store's sentence, and is never handed "no value"
// instead; the value is read once the store reads again.
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteBody.h"
#include "store/body/NoteRichText.h"
#include "store/notelist/NoteRowText.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

class UnreadableBodyTest : public test::FileStoreTest {
protected:
    // A stored note (its body `rich`, or none) with a photo, opened again so that nothing of it is read yet.
    Note& storedNote(const std::optional<AttributedText>& rich, const QString& bodyText = {})
    {
        Note* note = context().insert(std::make_unique<Note>(bodyText));
        if (rich) {
            EXPECT_FALSE(storeAttributedText(*note, *rich).has_value());
        }
        context().insert(std::make_unique<PhotoAttachment>(QByteArray("image"), QByteArray("thumb"), 0, note));
        EXPECT_TRUE(context().save());
        reopen();
        return *context().fetch<Note>().front();
    }
};

TEST_F(UnreadableBodyTest, AFailedReadIsToldFromNoValueAndReadOnceTheStoreReadsAgain)
{
    Note& note = storedNote(AttributedText(QStringLiteral("Rich words")), QStringLiteral("Rich words"));
    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), true);
    test::setSideTableUnreadable(context(), QStringLiteral("PhotoAttachment_imageData"), true);

    const LargeValueRead failed = note.readRichTextData();
    ASSERT_TRUE(failed.failure.has_value());
    EXPECT_TRUE(failed.failure->startsWith(QStringLiteral("A value couldn’t be read from"))) << failed.failure->toStdString();
    EXPECT_FALSE(failed.value.has_value());
    const NoteBodyRead body = readAttributedText(note);
    EXPECT_EQ(body.failure, failed.failure);
    EXPECT_FALSE(body.richText.has_value());
    EXPECT_TRUE(note.photos().front()->readImageData().failure.has_value());
    EXPECT_FALSE(note.photos().front()->readThumbnailData().failure.has_value());

    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), false);
    test::setSideTableUnreadable(context(), QStringLiteral("PhotoAttachment_imageData"), false);
    const NoteBodyRead again = readAttributedText(note);
    EXPECT_FALSE(again.failure.has_value());
    ASSERT_TRUE(again.richText.has_value());
    EXPECT_EQ(again.richText->string(), QStringLiteral("Rich words"));
    EXPECT_EQ(note.photos().front()->readImageData().value, QByteArray("image"));
}

TEST_F(UnreadableBodyTest, ThatANoteHasNoRichTextIsKnownOnlyFromARead)
{
    Note& note = storedNote(std::nullopt, QStringLiteral("Plain words"));
    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), true);
    // Having none is something the store says: while it cannot read, nothing is known.
    const NoteBodyRead body = readAttributedText(note);
    EXPECT_TRUE(body.failure.has_value());
    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), false);
    const NoteBodyRead again = readAttributedText(note);
    EXPECT_FALSE(again.failure.has_value());
    EXPECT_FALSE(again.richText.has_value());
}

TEST_F(UnreadableBodyTest, ANoteWhoseBodyCannotBeReadIsNoBlankNoteToDelete)
{
    // Only an image: no title, no plain text, no photo record.
    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("photo.png"), QByteArray("\x89PNG\r\n\x1a\n", 8), 10, 10};
    Note* note = context().insert(std::make_unique<Note>());
    ASSERT_FALSE(storeAttributedText(*note, AttributedText(QStringLiteral("\uFFFC"), image)).has_value());
    ASSERT_TRUE(context().save());
    reopen();
    Note& stored = *context().fetch<Note>().front();

    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), true);
    EXPECT_FALSE(NoteRowText::isBlank(stored));
    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), false);
    EXPECT_FALSE(NoteRowText::isBlank(stored));
}

} // namespace
} // namespace pellora
