/*
 * Drives the state behind the sheet that moves a note under another, on an in-memory store. A test
 * builds the state for one note's id, reads its candidates or rows, passes a row to choose() and
 * then looks at the notes themselves. Later tests change the store between reading a row and
 * choosing it, so that choose() has to judge the store as it is by then. The last two call the
 * move functions directly, without a list in front of them.
 */
#include "notes/MoveToNoteSheetState.h"
#include "notes/NoteMove.h"

#include "notes/notepane/NoteChoiceFixture.h"

#include <functional>

namespace pellora {
namespace {

using Kind = NoteChoiceRow::Kind;

class MoveToNoteSheetStateTest : public test::NoteChoiceFixture {
protected:
    // Meeting (minute 5) with two sub-notes, one of them deleted; Shopping (minute 9); Ideas
    // (minute 1); a deleted top-level note.
    void SetUp() override
    {
        // The minutes set the expected order, newest first: Shopping 9, Meeting 5, Ideas 1. The
        // deleted notes have late times, so "Gone" at minute 10 would head the list if deletion
        // were overlooked.
        meeting = add(QStringLiteral("Meeting"), {}, 5);
        agenda = addUnder(meeting, QStringLiteral("Agenda"), 6);
        addUnder(meeting, QStringLiteral("Old agenda"), 7)->softDelete();
        shopping = add(QStringLiteral("Shopping"), {}, 9);
        ideas = add(QStringLiteral("Ideas"), {}, 1);
        add(QStringLiteral("Gone"), {}, 10)->softDelete();
    }

    // These pointers own nothing: the context took each note over on insertion, and they are good
    // for as long as the fixture's store holds the record.
    Note* meeting = nullptr;
    Note* agenda = nullptr;
    Note* shopping = nullptr;
    Note* ideas = nullptr;
};

TEST_F(MoveToNoteSheetStateTest, TopLevelNoteListsTheOtherActiveTopLevelNotesNewestFirst)
{
    const MoveToNoteSheetState state(context(), ideas->id());
    EXPECT_FALSE(state.offersTopLevel());
    // Ideas is the note being moved, Agenda is a sub-note and Gone is deleted, which leaves two.
    // rows() puts the section header in front of the same candidates.
    EXPECT_EQ(titles(state.candidates()), QStringList({"Shopping", "Meeting"}));
    EXPECT_EQ(titles(state.rows()), QStringList({"Move under", "Shopping", "Meeting"}));
    EXPECT_EQ(state.rows().front().kind, Kind::sectionHeader);
    EXPECT_EQ(state.navigationTitle(), QStringLiteral("Move \"Ideas\""));
}

TEST_F(MoveToNoteSheetStateTest, ANoteWithSubNotesIsNeverItsOwnCandidate)
{
    const MoveToNoteSheetState state(context(), meeting->id());
    EXPECT_EQ(titles(state.candidates()), QStringList({"Shopping", "Ideas"}));
}

TEST_F(MoveToNoteSheetStateTest, SubNoteOffersTheTopLevelFirstAndListsItsParentLikeAnyOther)
{
    MoveToNoteSheetState state(context(), agenda->id());
    ASSERT_TRUE(state.offersTopLevel());
    const auto rows = state.rows();
    ASSERT_GE(rows.size(), 2u);
    // The top-level choice stands before the section header, so rows().front() is a choice only
    // when the moved note has a parent.
    EXPECT_EQ(rows[0].kind, Kind::topLevel);
    EXPECT_EQ(rows[0].title, QStringLiteral("No Parent (Top Level)"));
    EXPECT_EQ(rows[0].symbol, QStringLiteral("arrow.up.to.line"));
    EXPECT_EQ(titles(rows), QStringList({"No Parent (Top Level)", "Move under", "Shopping", "Meeting", "Ideas"}));
}

TEST_F(MoveToNoteSheetStateTest, TakingASubNoteToTheTopLevelKeepsItsColourAndTagsAndRenewsUpdatedAt)
{
    meeting->setColor(QStringLiteral("#93c5fd"));
    agenda->setColor(QStringLiteral("#fca5a5"));
    agenda->setTags({QStringLiteral("draft")});
    // Read after the colour and tags are set, so that whatever those calls do to the time, the
    // later value must come from the move.
    const QDateTime before = agenda->updatedAt();

    MoveToNoteSheetState state(context(), agenda->id());
    ASSERT_TRUE(state.choose(state.rows().front()));

    EXPECT_EQ(agenda->parentNote(), nullptr);
    EXPECT_EQ(agenda->color(), QStringLiteral("#fca5a5"));
    EXPECT_EQ(agenda->tags(), QStringList({"draft"}));
    EXPECT_GT(agenda->updatedAt(), before);
    // Agenda was the only active child; the deleted "Old agenda" doesn't count.
    EXPECT_EQ(meeting->activeChildCount(), 0);
}

TEST_F(MoveToNoteSheetStateTest, MovingUnderANoteTakesItsColourAndTagsAndLeavesTheSaveToTheStore)
{
    // Saving here and again after adding "Project" leaves nothing pending, so hasChanges() at the
    // end can only be due to the move.
    ASSERT_TRUE(context().save());
    Note* blue = add(QStringLiteral("Project"), {}, 3, QStringLiteral("#93c5fd"), {QStringLiteral("work")});
    ASSERT_TRUE(context().save());
    const QDateTime before = ideas->updatedAt();

    MoveToNoteSheetState state(context(), ideas->id());
    const auto row = rowFor(state.rows(), blue);
    ASSERT_TRUE(row);
    const MoveResult result = state.choose(*row);

    ASSERT_TRUE(result) << result.problem.toStdString();
    EXPECT_EQ(ideas->parentNote(), blue);
    EXPECT_EQ(ideas->color(), QStringLiteral("#93c5fd"));
    EXPECT_EQ(ideas->tags(), QStringList({"work"}));
    EXPECT_GT(ideas->updatedAt(), before);
    EXPECT_TRUE(context().hasChanges());  // pending until the context's own save
}

TEST_F(MoveToNoteSheetStateTest, ChoosingTheCurrentParentAgainCopiesItsColourAndTagsAgain)
{
    meeting->setColor(QStringLiteral("#86efac"));
    meeting->setTags({QStringLiteral("team")});
    // Agenda starts with a colour other than its parent's. The parent link is the same before and
    // after, so only the copied colour and tags show that the choice did something.
    agenda->setColor(QStringLiteral("#fca5a5"));
    MoveToNoteSheetState state(context(), agenda->id());
    ASSERT_TRUE(state.choose(*rowFor(state.rows(), meeting)));
    EXPECT_EQ(agenda->parentNote(), meeting);
    EXPECT_EQ(agenda->color(), QStringLiteral("#86efac"));
    EXPECT_EQ(agenda->tags(), QStringList({"team"}));
}

TEST_F(MoveToNoteSheetStateTest, SearchLooksInTitleAndBodyIgnoringCaseAndWithoutTrimming)
{
    add(QStringLiteral("Team meeting"), QStringLiteral("weekly"), 2);
    add(QStringLiteral("Lunch"), QStringLiteral("after the meeting we eat"), 3);
    add(QStringLiteral("Two  spaces"), {}, 4);
    add(QStringLiteral("Spaced body"), QStringLiteral("a  b"), 4);
    add(QStringLiteral("Plain"), QStringLiteral("one two"), 4);

    struct Case {
        const char* search;
        QStringList expected;
    };
    // "MEET" finds Meeting and Team meeting by title and Lunch by body, ordered by minutes 5, 3,
    // 2. The two-space search must reach the notes untrimmed: trimmed it would be empty, and
    // "Plain", which has only a single space, must stay out. The two matches share minute 4 and
    // are expected in the order they were added.
    const Case cases[] = {
        {"MEET", {"Meeting", "Lunch", "Team meeting"}},
        {"  ", {"Two  spaces", "Spaced body"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        MoveToNoteSheetState state(context(), ideas->id());
        state.setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(titles(state.candidates()), c.expected) << c.search;
        if (c.expected.isEmpty()) {
            // An empty result keeps the header and adds a placeholder row, so the list is never
            // blank.
            EXPECT_EQ(titles(state.rows()), QStringList({"Move under", "No notes available"}));
            EXPECT_EQ(state.rows().back().kind, Kind::placeholder);
        }
    }
}

TEST_F(MoveToNoteSheetStateTest, CandidateRowsShowColourPreviewAndActiveSubNoteCount)
{
    Note* three = add(QStringLiteral("Three"), QStringLiteral("\u2610 milk\n\u2611 eggs"), 2, QStringLiteral("not a colour"));
    for (int i = 0; i < 3; ++i)
        addUnder(three, QStringLiteral("Child %1").arg(i));
    Note* one = add(QStringLiteral("One"), {}, 2, QStringLiteral("#86efac"));
    addUnder(one, QStringLiteral("Only child"));
    // With neither title nor text, the row has to fall back on a substitute title.
    Note* untitled = add(std::nullopt, {}, 2);
    addUnder(untitled, QStringLiteral("Keeps it from being blank"));

    const MoveToNoteSheetState state(context(), ideas->id());
    const auto rows = state.rows();

    const auto threeRow = rowFor(rows, three);
    ASSERT_TRUE(threeRow);
    EXPECT_EQ(threeRow->trailing, QStringLiteral("3 sub-notes"));
    EXPECT_EQ(threeRow->bar, QColor(QStringLiteral("#fef08a")));  // an unreadable colour draws yellow
    // The preview turns the open box into a circle and the ticked box into a tick, and joins the
    // two lines with two spaces.
    EXPECT_EQ(threeRow->detail, QStringLiteral("\u25CB milk  \u2713 eggs"));
    EXPECT_EQ(threeRow->accessibleText(), QStringLiteral("Three, \u25CB milk  \u2713 eggs, 3 sub-notes"));

    EXPECT_EQ(rowFor(rows, one)->trailing, QStringLiteral("1 sub-note"));
    EXPECT_EQ(rowFor(rows, one)->bar, QColor(QStringLiteral("#86efac")));
    EXPECT_EQ(rowFor(rows, meeting)->trailing, QStringLiteral("1 sub-note"));  // the deleted one is not counted
    EXPECT_TRUE(rowFor(rows, shopping)->trailing.isEmpty());
    EXPECT_TRUE(rowFor(rows, shopping)->detail.isEmpty());
    EXPECT_EQ(rowFor(rows, untitled)->title, QStringLiteral("Untitled Note"));
}

TEST_F(MoveToNoteSheetStateTest, CancellingChangesNothing)
{
    // Cancelling means that the state goes out of scope without choose() having been called;
    // searching and listing must not touch the note.
    const QDateTime before = ideas->updatedAt();
    {
        MoveToNoteSheetState state(context(), ideas->id());
        state.setSearchText(QStringLiteral("Shop"));
        ASSERT_EQ(titles(state.candidates()), QStringList({"Shopping"}));
    }
    EXPECT_EQ(ideas->parentNote(), nullptr);
    EXPECT_EQ(ideas->updatedAt(), before);
}

// ---- the store changed while the sheet was open ---------------------------------------------------

TEST_F(MoveToNoteSheetStateTest, AParentThatMovedBelowTheNoteMeanwhileIsRefusedAsACycle)
{
    // The row is fetched while Shopping is still a top-level note and goes stale with the move
    // below. Accepting it would close a loop: Meeting under Shopping, Shopping under Agenda,
    // Agenda under Meeting.
    MoveToNoteSheetState state(context(), meeting->id());
    const auto shoppingRow = rowFor(state.rows(), shopping);
    ASSERT_TRUE(shoppingRow);

    ASSERT_TRUE(shopping->move(agenda));  // elsewhere: Shopping now lies under Meeting's sub-note

    const MoveResult result = state.choose(*shoppingRow);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.problem,
              QStringLiteral("A note can't go under itself or one of its own sub-notes. Nothing was moved."));
    EXPECT_EQ(meeting->parentNote(), nullptr);
    EXPECT_EQ(shopping->parentNote(), agenda);
    // The same state now lists Shopping no more, so rows() follows the store instead of repeating
    // what it gave when the sheet opened.
    EXPECT_FALSE(rowFor(state.rows(), shopping));
}

TEST_F(MoveToNoteSheetStateTest, ChoicesTheStoreNoLongerAllowsAreRefusedWithWhy)
{
    struct Case {
        const char* what;
        // An ASSERT inside one of these functions leaves only that function, not the test.
        std::function<void(ModelContext&, Note* mover, Note* target)> change;
        QString problem;
    };
    const Case cases[] = {
        {"target deleted", [](ModelContext&, Note*, Note* target) { target->softDelete(); },
         QStringLiteral("The note you chose was deleted. Nothing was moved.")},
        {"target removed", [](ModelContext& context, Note*, Note* target) { context.deleteRecord(target); },
         QStringLiteral("The note you chose was deleted. Nothing was moved.")},
        {"mover deleted", [](ModelContext&, Note* mover, Note*) { mover->softDelete(); },
         QStringLiteral("This note was deleted, so it can't be moved.")},
        {"target became a sub-note",
         [this](ModelContext&, Note*, Note* target) { ASSERT_TRUE(target->move(shopping)); },
         QStringLiteral("\u201CTarget\u201D is now a sub-note itself. Choose a top-level note.")},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh pair, as the previous one may be deleted or moved. The repeated
        // titles do no harm because rows are matched by note id.
        Note* mover = add(QStringLiteral("Mover"), {}, 20);
        Note* target = add(QStringLiteral("Target"), {}, 21);
        MoveToNoteSheetState state(context(), mover->id());
        const auto row = rowFor(state.rows(), target);
        ASSERT_TRUE(row) << c.what;

        c.change(context(), mover, target);

        // The row is a copy that holds the target's id, so it can still be passed on after the
        // record is removed. From here on nothing reads the target pointer, which one case has
        // made useless.
        const MoveResult result = state.choose(*row);
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(result.problem, c.problem) << c.what;
        EXPECT_EQ(mover->parentNote(), nullptr) << c.what;
    }
}

TEST_F(MoveToNoteSheetStateTest, TheMoveItselfRefusesEveryCycle)
{
    Note* deeper = addUnder(agenda, QStringLiteral("Deeper"));
    // Covers the note itself, its child and its grandchild, so a check of the direct parent alone
    // would not pass. The sheet wouldn't list these as candidates, hence the direct call.
    for (Note* below : {meeting, agenda, deeper}) {
        const MoveResult result = moveNoteUnder(context(), meeting->id(), below->id());
        EXPECT_FALSE(result) << below->displayTitle().toStdString();
        EXPECT_FALSE(result.problem.isEmpty());
    }
    EXPECT_EQ(meeting->parentNote(), nullptr);
    EXPECT_EQ(deeper->parentNote(), agenda);

    // A permitted move of the same sub-note shows that the refusals above come from the cycle.
    EXPECT_TRUE(moveNoteUnder(context(), deeper->id(), shopping->id()));
    EXPECT_EQ(deeper->parentNote(), shopping);
    EXPECT_FALSE(moveNoteUnder(context(), QStringLiteral("no such note"), shopping->id()));
}

TEST_F(MoveToNoteSheetStateTest, MovingATopLevelNoteToTheTopLevelLeavesItAlone)
{
    const QDateTime before = ideas->updatedAt();
    // Nothing needs doing, yet the result is a success, and the edit time must not be renewed.
    EXPECT_TRUE(moveNoteToTopLevel(context(), ideas->id()));
    EXPECT_EQ(ideas->updatedAt(), before);
}

} // namespace
} // namespace pellora
