/*
 * Tests two judgements about a note in the list: whether it is blank, and which snippet a search
 * shows for it. Notes are built in a memory store with a title, body, rich text, photos or a
 * sub-note, since content in one of these places can be enough to make a note non-blank. Snippets
 * are taken from the body or, with a prefix, from the text of a photo; a match in the title alone
 * gives none.
 */
#include "store/notelist/NoteRowText.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteBody.h"
#include "store/notelist/TextPrinting.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

class NoteListBlankAndSnippet : public test::MemoryStoreTest {
protected:
    Note* addNote(const QString& body = {}) { return context().insert(std::make_unique<Note>(body)); }
    PhotoAttachment* addPhoto(Note* note, const QString& ocrText, qint64 order)
    {
        auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, order, note));
        photo->setOcrText(ocrText);
        return photo;
    }
    // Encodes text the way a note stores it. When encoding gives no body, the expectation fails
    // and empty bytes are returned, so the test goes on without reading a missing value.
    static QByteArray storedRichText(const AttributedText& text)
    {
        const NoteBodyEncoding encoded = encodeNoteBody(text);
        EXPECT_TRUE(encoded.body.has_value());
        return encoded.body ? encoded.body->richTextData : QByteArray();
    }
};

TEST_F(NoteListBlankAndSnippet, BlankNotes)
{
    EXPECT_TRUE(NoteRowText::isBlank(*addNote()));

    // Whitespace in both title and body counts as nothing.
    Note* spacesTitle = addNote(QStringLiteral(" \n\t"));
    spacesTitle->setTitle(QStringLiteral("  \n "));
    EXPECT_TRUE(NoteRowText::isBlank(*spacesTitle));

    Note* titled = addNote();
    titled->setTitle(QStringLiteral("Plan"));
    EXPECT_FALSE(NoteRowText::isBlank(*titled));

    EXPECT_FALSE(NoteRowText::isBlank(*addNote(QStringLiteral("  x  "))));

    Note* withPhoto = addNote();
    // The photo has no recognised text, so its mere presence is what makes the note non-blank.
    addPhoto(withPhoto, QString(), 0);
    EXPECT_FALSE(NoteRowText::isBlank(*withPhoto));

    // A sub-note in Deleted Notes still counts.
    Note* parent = addNote();
    Note* child = addNote(QStringLiteral("child"));
    // The child is moved under the parent before it is deleted, so the parent has a sub-note whose
    // deletion is soft.
    ASSERT_TRUE(child->move(parent));
    child->softDelete();
    EXPECT_FALSE(NoteRowText::isBlank(*parent));

    // A body that is only an image has no plain text but is not blank.
    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("photo.png"), QByteArray("\x89PNG\r\n\x1a\n", 8), 10, 10};
    Note* imageOnly = addNote();
    // U+FFFC is the object replacement character, which stands in the text where the image is
    // attached.
    imageOnly->setRichTextData(storedRichText(AttributedText(QStringLiteral("\uFFFC"), image)));
    EXPECT_FALSE(NoteRowText::isBlank(*imageOnly));

    Note* emptyRichText = addNote();
    emptyRichText->setRichTextData(storedRichText(AttributedText(QString())));
    EXPECT_TRUE(NoteRowText::isBlank(*emptyRichText));

    Note* unreadable = addNote();
    // Rich text that cannot be decoded adds no content, and the plain body is empty as well, so
    // the note is blank.
    unreadable->setRichTextData(QByteArray("not rich text"));
    EXPECT_TRUE(NoteRowText::isBlank(*unreadable));
}

TEST_F(NoteListBlankAndSnippet, SearchSnippet)
{
    Note* note = addNote(QStringLiteral("Shopping for the weekend"));
    note->setTitle(QStringLiteral("Groceries title"));
    addPhoto(note, QStringLiteral("receipt total 12"), 0);
    addPhoto(note, QStringLiteral("menu of the caf\u00E9 downtown"), 1);

    EXPECT_EQ(NoteRowText::searchSnippet(*note, QStringLiteral(" \t\n"), 48), std::nullopt);
    EXPECT_EQ(NoteRowText::searchSnippet(*note, QStringLiteral("groceries"), 48), std::nullopt); // title only
    // The query is trimmed and letter case is ignored, while the snippet keeps the body's own
    // spelling.
    EXPECT_EQ(NoteRowText::searchSnippet(*note, QStringLiteral("  WEEKEND\n"), 48),
              QStringLiteral("Shopping for the weekend"));
    // Five characters either side of the match give " the " and " down". The outer space is
    // trimmed before the ellipsis is added, and the unaccented query still finds the accented
    // word.
    EXPECT_EQ(NoteRowText::searchSnippet(*note, QStringLiteral("cafe"), 5),
              QStringLiteral("In photo: \u2026the caf\u00E9 down\u2026"));
    EXPECT_EQ(NoteRowText::searchSnippet(*note, QStringLiteral("total"), 48),
              QStringLiteral("In photo: receipt total 12"));
    EXPECT_EQ(NoteRowText::searchSnippet(*note, QStringLiteral("nowhere"), 48), std::nullopt);
}

} // namespace
} // namespace pellora
