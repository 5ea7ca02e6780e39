/*
 * Checks which notes a plain text search keeps, through two routes that must agree: filtering the
 * notes themselves, and matching copies of their texts that yield positions. One set of notes is
 * built per run, each note carrying the text in a different place or spelling, and every case runs
 * both routes over it. The whole test repeats under each pinned locale, since letter case must not
 * depend on the user's settings.
 */
#include "store/retrieval/NoteTextFilter.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/notelist/PinnedLocales.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

class RetrievalTextFilter : public test::PinnedLocaleTest {
protected:
    void SetUp() override
    {
        // The locale is pinned before the store exists, so the notes are created and searched
        // under it. If the container cannot be made, the fatal assertion keeps the test body from
        // running.
        PinnedLocaleTest::SetUp();
        container = test::makeMemoryContainer();
        ASSERT_TRUE(container);
    }
    Note* note(const QString& body, const std::optional<QString>& title = std::nullopt, const QStringList& tags = {})
    {
        Note* n = container->mainContext().insert(std::make_unique<Note>(body, title));
        n->setTags(tags);
        return n;
    }
    void addPhoto(Note* n, const QString& ocrText)
    {
        // The photo count is read before this photo is inserted, so a note's photos are numbered
        // 0, 1 and so on.
        auto* photo = container->mainContext().insert(
            std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, static_cast<qint64>(n->photos().size()), n));
        photo->setOcrText(ocrText);
    }

    std::shared_ptr<ModelContainer> container;
};

TEST_P(RetrievalTextFilter, MatchesBodyTitleTagsAndPhotoText)
{
    Note* lower = note(QStringLiteral("the budget for q3"));
    Note* upper = note(QStringLiteral("BUDGET"));
    Note* plural = note(QStringLiteral("budgets!"));
    Note* starts = note(QStringLiteral("budget first, nothing after"));
    Note* titled = note(QStringLiteral("unrelated"), QStringLiteral("Team Budget"));
    Note* tagged = note(QStringLiteral("unrelated"), std::nullopt, {QStringLiteral("home"), QStringLiteral("Work")});
    Note* photo = note(QStringLiteral("unrelated"));
    addPhoto(photo, QString()); // not recognised yet: matches nothing
    addPhoto(photo, QStringLiteral("Receipt: budget 12 EUR"));
    Note* lines = note(QStringLiteral("two\nlines"));
    Note* crlf = note(QStringLiteral("two\r\nlines"));
    Note* accented = note(QStringLiteral("Caf\u00E9 au lait"));
    // Both routes keep the order of their input, so the expected lists below follow this order.
    const std::vector<Note*> all = {lower, upper, plural, starts, titled, tagged, photo, lines, crlf, accented};

    // The search is not trimmed: " budget" misses upper, plural and starts, whose text begins with
    // the word, but finds it after "the", "Team" and "Receipt:".
    const struct {
        const char* name;
        QString search;
        std::vector<Note*> expected;
    } cases[] = {
        {"blank search keeps every note", QStringLiteral(" \t "), all},
        {"any letter case, any text", QStringLiteral("Budget"), {lower, upper, plural, starts, titled, photo}},
        {"a leading space is part of the search", QStringLiteral(" budget"), {lower, titled, photo}},
        {"a tag containing the text", QStringLiteral("wor"), {tagged}},
        {"a line break is not blank; CR LF is another character", QStringLiteral("\n"), {lines}},
        {"canonically equivalent spellings", QStringLiteral("CAFE\u0301"), {accented}},
        {"accents are not ignored", QStringLiteral("cafe"), {}},
        {"no match", QStringLiteral("zebra"), {}},
    };
    // The copies a worker searches find the same notes, in the same order.
    std::vector<NoteSearchText> texts;
    // Copies are made in the order of all, so a position returned by matchingPositions is also an
    // index into all.
    for (const Note* n : all)
        texts.push_back(NoteSearchText::of(*n));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteTextFilter::filterNotes(c.search, all), c.expected);
        std::vector<Note*> copied;
        for (const qsizetype at : NoteTextFilter::matchingPositions(c.search, texts))
            copied.push_back(all[std::size_t(at)]);
        EXPECT_EQ(copied, c.expected);
    }
    // The flag is set before the search begins, so the result is empty although several texts
    // contain the word.
    const std::atomic<bool> stopped {true};
    EXPECT_TRUE(NoteTextFilter::matchingPositions(QStringLiteral("budget"), texts, &stopped).empty());
    EXPECT_TRUE(NoteTextFilter::filterNotes(QStringLiteral("budget"), {}).empty());
    EXPECT_TRUE(NoteTextFilter::filterNotes(QStringLiteral(" "), {}).empty());
    // The stored text reads "Receipt", so the note's side is matched whatever its case, while the
    // query must already be lowered by the caller.
    EXPECT_TRUE(NoteTextFilter::noteMatchesQuery(*photo, QStringLiteral("receipt")));
    EXPECT_FALSE(NoteTextFilter::noteMatchesQuery(*photo, QStringLiteral("Receipt"))); // expects lower case
}

INSTANTIATE_TEST_SUITE_P(Locales, RetrievalTextFilter, testing::ValuesIn(test::kPinnedLocales), test::pinnedLocaleName);

} // namespace
} // namespace pellora
