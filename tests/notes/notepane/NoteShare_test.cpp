/*
 * Checks the text a note gives away, both as the body of a mailto link and as plain text taken
 * from its stored rich body.
 */
#include "notes/NoteShare.h"
#include "richtext/editing/BodyEditing.h"
#include "store/Note.h"
#include "store/body/NoteRichText.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(NoteShare, EmailCarriesTheBodyOnly)
{
    const QUrl url(mailtoForText(QStringLiteral("a & b\nline two? 100%")));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // The ampersand must be escaped in the link, or the body would end at it.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("a & b\nline two? 100%"));
    EXPECT_FALSE(QUrlQuery(url).hasQueryItem(QStringLiteral("subject")));
}

TEST(NoteShare, SharesTheStoredTextWithoutImages)
{
    Note note(QString(), QStringLiteral("Trip"));
    AttributedText body(QStringLiteral("Passport \uFFFC and tickets"), bodyAttributes(15));
    ASSERT_FALSE(storeAttributedText(note, body).has_value());
    // Only the image character goes; the spaces on either side of it stay, hence two in a row.
    EXPECT_EQ(sharedNoteText(note), QStringLiteral("Passport  and tickets"));
}

} // namespace
} // namespace pellora
