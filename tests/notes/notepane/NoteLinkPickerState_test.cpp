/*
 * Checks which notes can be linked to from the current one, and how they are listed. Tests add
 * notes through the fixture, then build a picker state from its context and the current note's id,
 * and compare the candidates, rows, texts or chosen id. The number passed with an added note
 * decides its place: candidates come with the larger number first. SetUp runs before each test, so
 * they all begin with one current note and one blank note.
 */
#include "notes/NoteLinkPickerState.h"

#include "notes/notepane/NoteChoiceFixture.h"

namespace pellora {
namespace {

class NoteLinkPickerStateTest : public test::NoteChoiceFixture {
protected:
    void SetUp() override
    {
        current = add(QStringLiteral("Current"), QStringLiteral("body"), 30);
        add(std::nullopt, {}, 40);  // blank: never offered
    }

    Note* current = nullptr;
};

TEST_F(NoteLinkPickerStateTest, WithOnlyTheCurrentAndBlankNotesThereIsNothingToLinkTo)
{
    const NoteLinkPickerState state(context(), current->id());
    EXPECT_TRUE(state.candidates().empty());
    EXPECT_TRUE(state.rows().empty());
    EXPECT_EQ(state.emptyDescription(), QStringLiteral("There are no other notes yet."));
    EXPECT_EQ(NoteLinkPickerState::emptyTitle(), QStringLiteral("No Notes to Link"));
    EXPECT_EQ(NoteLinkPickerState::navigationTitle(), QStringLiteral("Link to a Note"));
}

TEST_F(NoteLinkPickerStateTest, OffersEveryOtherActiveNoteNewestEditFirstSubNotesIncluded)
{
    Note* older = add(QStringLiteral("Older"), {}, 1);
    // 20 lies between 50 and 1, so the sub-note is placed by its own edit and not kept next to its
    // parent.
    addUnder(older, QStringLiteral("Sub-note"), 20);
    add(QStringLiteral("Newest"), {}, 50);
    // 60 is the highest number here, so this note would head the list if soft-deleted notes were
    // offered.
    add(QStringLiteral("Deleted"), {}, 60)->softDelete();

    const NoteLinkPickerState state(context(), current->id());
    EXPECT_EQ(titles(state.candidates()), QStringList({"Newest", "Sub-note", "Older"}));
}

TEST_F(NoteLinkPickerStateTest, SearchUsesTheNotesFilterAndPicksTheEmptyDescription)
{
    add(QStringLiteral("Groceries"), QStringLiteral("milk"), 1);
    add(QStringLiteral("Trip"), QStringLiteral("pack"), 2, Note::defaultColor, {QStringLiteral("travel")});

    struct Case {
        const char* search;
        QStringList expected;
        const char* description;
    };
    // MILK finds the body text milk, so case is ignored. The description follows the raw search
    // text, not what was filtered: three spaces leave both notes listed yet pick the search
    // wording, and only the empty text picks the other one.
    const Case cases[] = {
        {"", {"Trip", "Groceries"}, "There are no other notes yet."},
        {"MILK", {"Groceries"}, "No notes match that search."},
        {"travel", {"Trip"}, "No notes match that search."},  // tags count
        {"   ", {"Trip", "Groceries"}, "No notes match that search."},  // blank: not filtered
        {"Current", {}, "No notes match that search."},  // the current note never shows
        {"nothing like it", {}, "No notes match that search."},
    };
    for (const Case& c : cases) {
        NoteLinkPickerState state(context(), current->id());
        state.setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(titles(state.candidates()), c.expected) << c.search;
        EXPECT_EQ(state.emptyDescription(), QString::fromUtf8(c.description)) << c.search;
    }
}

TEST_F(NoteLinkPickerStateTest, RowsShowTheTitleOnTwoLinesAndAOneLinePreview)
{
    Note* list = add(QStringLiteral("Packing"), QStringLiteral("\u2610 socks\n\n\u2611 passport"), 5);
    // It has neither title nor text, but its child keeps it from counting as blank, so it is
    // offered under a placeholder title.
    Note* untitled = add(std::nullopt, {}, 4);
    addUnder(untitled, QStringLiteral("Child"), 3);
    Note* bare = add(QStringLiteral("Bare"), {}, 2);

    const NoteLinkPickerState state(context(), current->id());
    const auto rows = state.rows();
    EXPECT_EQ(rowFor(rows, list)->title, QStringLiteral("Packing"));
    EXPECT_EQ(rowFor(rows, list)->titleLines, 2);
    // The preview swaps the boxes for a circle and a tick and turns each line feed into a space,
    // so the two after socks become two spaces.
    EXPECT_EQ(rowFor(rows, list)->detail, QStringLiteral("\u25CB socks  \u2713 passport"));
    EXPECT_EQ(rowFor(rows, untitled)->title, QStringLiteral("Untitled Note"));
    EXPECT_TRUE(rowFor(rows, bare)->detail.isEmpty());
    for (const NoteChoiceRow& row : rows)
        EXPECT_FALSE(row.bar.has_value());
}

TEST_F(NoteLinkPickerStateTest, ChoosingGivesTheIdUnlessTheNoteWentMeanwhile)
{
    Note* target = add(QStringLiteral("Target"), {}, 1);
    Note* doomed = add(QStringLiteral("Doomed"), {}, 2);
    // The state and its rows are taken before the deletion below, which leaves doomedRow out of
    // date when it is chosen.
    const NoteLinkPickerState state(context(), current->id());
    const auto rows = state.rows();
    const auto targetRow = rowFor(rows, target);
    const auto doomedRow = rowFor(rows, doomed);
    ASSERT_TRUE(targetRow && doomedRow);

    EXPECT_EQ(state.choose(*targetRow), target->id());

    doomed->softDelete();
    QString problem;
    // The note is looked at again at the moment of choosing, so a row built earlier does not bring
    // back the id of a deleted note.
    EXPECT_EQ(state.choose(*doomedRow, &problem), std::nullopt);
    EXPECT_EQ(problem, QStringLiteral("That note was deleted. Choose another one."));
}

} // namespace
} // namespace pellora
