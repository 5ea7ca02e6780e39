/*
 * Checks how the quick capture draft turns into a note and when the draft may be let go. A
 * successful save clears the draft, announces the note and hides the panel. A refused one keeps
 * the panel open, while the note stays in the store's context and the draft remembers it as its
 * waiting note. From there the tests follow the ways this can end: saving again, the store's own
 * retry, a change to the note by someone else, or its deletion. Text must not be lost and notes
 * must not be doubled in any of them.
 */
#include "integrations/QuickCaptureDraft.h"

#include "base/Announcer.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace pellora {
namespace {

std::vector<Note*> allNotes(const ModelContainerResult& store) { return store.container->mainContext().fetch<Note>(); }

// The first line serves as the display title, while the stored title stays unset.
TEST(QuickCapture, SavesTheTrimmedTextAsAStickyNoteAndAnnounces)
{
    ModelContainerResult store{test::makeMemoryContainer(), std::nullopt};
    Announcer announcer;
    QSignalSpy announced(&announcer, &Announcer::announced);
    QuickCaptureDraft draft;
    draft.setText("  Groceries\nmilk\n");
    // Left over from an earlier attempt; a successful save has to clear it.
    draft.setProblem(QString("old problem"));
    EXPECT_EQ(saveQuickCapture(draft, store, &announcer), QuickCaptureSaveOutcome::hidePanel);
    const auto notes = allNotes(store);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front()->bodyText(), "Groceries\nmilk");
    EXPECT_FALSE(notes.front()->title());
    EXPECT_EQ(notes.front()->displayTitle(), "Groceries");
    EXPECT_TRUE(notes.front()->tags().isEmpty());
    EXPECT_FALSE(notes.front()->chunks().empty());
    EXPECT_TRUE(draft.text().isEmpty());
    EXPECT_FALSE(draft.problem());
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.front().front().toString(), "Note saved");
}

// Blank text is no failure, so the panel hides, but the draft is left as typed instead of being
// cleared. No announcer is needed here.
TEST(QuickCapture, BlankTextHidesAndStoresNothing)
{
    ModelContainerResult store{test::makeMemoryContainer(), std::nullopt};
    QuickCaptureDraft draft;
    draft.setText(" \n\t");
    EXPECT_FALSE(draft.canSave());
    EXPECT_EQ(saveQuickCapture(draft, store, nullptr), QuickCaptureSaveOutcome::hidePanel);
    EXPECT_TRUE(allNotes(store).empty());
    EXPECT_EQ(draft.text(), " \n\t");
}

std::vector<Note*> notesWithBody(const ModelContainerResult& store, const QString& body)
{
    return store.container->mainContext().fetch<Note>([&](const Note& note) { return note.bodyText() == body; });
}

// "Call the plumber" saved while the store refuses every write.
struct RefusedQuickNote {
    // Leaves behind the state after a first failed save: the note waits in the context and the
    // draft still holds its text.
    RefusedQuickNote()
    {
        draft.setText("Call the plumber");
        test::setRefusingWrites(context, true);
        outcome = saveQuickCapture(draft, store, &announcer);
    }

    // The order of the members matters. The context refers into the store and the spy watches the
    // announcer, so each must be declared after what it uses.
    ModelContainerResult store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    Announcer announcer;
    QSignalSpy announced{&announcer, &Announcer::announced};
    QuickCaptureDraft draft;
    QuickCaptureSaveOutcome outcome = QuickCaptureSaveOutcome::hidePanel;
};

// Follows one draft through two refusals and a success; all three saves must work on the same
// note.
TEST(QuickCapture, ARefusedNoteStaysWithTheStoreAndSavingAgainMakesOneNote)
{
    RefusedQuickNote refused;
    // The names are bound by position, so they must follow the order in which the struct declares
    // its members.
    auto& [store, context, announcer, announced, draft, outcome] = refused;
    EXPECT_EQ(outcome, QuickCaptureSaveOutcome::keepPanel);
    EXPECT_EQ(draft.text(), "Call the plumber");
    EXPECT_EQ(draft.problem(), QuickCaptureDraft::saveFailedText());
    ASSERT_EQ(notesWithBody(store, "Call the plumber").size(), 1u) << "kept with the store, and listed";

    // Saving again while the store still refuses, with the text changed, changes that same note.
    draft.setText("Call the plumber at 9");
    // The draft finds its waiting note and rewrites it with the new text. Inserting another would
    // leave two notes here.
    EXPECT_EQ(saveQuickCapture(draft, store, &announcer), QuickCaptureSaveOutcome::keepPanel);
    EXPECT_EQ(allNotes(store).size(), 1u);
    EXPECT_EQ(notesWithBody(store, "Call the plumber at 9").size(), 1u);

    test::setRefusingWrites(context, false);
    EXPECT_EQ(saveQuickCapture(draft, store, &announcer), QuickCaptureSaveOutcome::hidePanel);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(allNotes(store).size(), 1u);
    EXPECT_FALSE(draft.problem());
    EXPECT_TRUE(draft.text().isEmpty());
    // One announcement for three attempts: the two refused saves stayed silent.
    EXPECT_EQ(announced.count(), 1);

    // Without a container there is nowhere to keep a note, so the text must stay in the draft and
    // the panel must stay open.
    ModelContainerResult closed{nullptr, StoreError{"damaged"}};
    draft.setText("Another");
    EXPECT_EQ(saveQuickCapture(draft, closed, nullptr), QuickCaptureSaveOutcome::keepPanel);
    EXPECT_EQ(draft.problem(), QuickCaptureDraft::saveFailedText());
}

// The draft may rewrite its waiting note only while the body is still what the draft put there.
// After any other edit, saving again has to make a second note, or that edit would be overwritten.
TEST(QuickCapture, SavingAgainNeverRewritesTheWaitingNoteOnceSomeoneElseChangedItsBody)
{
    const struct {
        const char* name;
        // Applied to the waiting note between the refused save and the next one.
        std::function<void(Note&)> change;
        QString keptBody;
    } cases[] = {
        // Typed in a note pane and written there: the note has rich text now.
        {"edited in a note pane",
         [](Note& note) { ASSERT_FALSE(storeAttributedText(note, AttributedText("Call the plumber today")).has_value()); },
         "Call the plumber today"},
        // Added to over the desktop bus: a plain body stays plain.
        {"added to", [](Note& note) { note.setBodyText("Call the plumber\nAsk about the boiler"); },
         "Call the plumber\nAsk about the boiler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedQuickNote refused;
        auto& [store, context, announcer, announced, draft, outcome] = refused;
        ASSERT_EQ(outcome, QuickCaptureSaveOutcome::keepPanel);
        Note* waiting = notesWithBody(store, "Call the plumber").front();
        c.change(*waiting);

        draft.setText("Call the plumber at 9");
        EXPECT_EQ(saveQuickCapture(draft, store, &announcer), QuickCaptureSaveOutcome::keepPanel);
        EXPECT_EQ(waiting->bodyText(), c.keptBody) << "their words stay";
        EXPECT_EQ(notesWithBody(store, "Call the plumber at 9").size(), 1u) << "the draft is a note of its own";
        // The changed note and the draft's new one; both are still unwritten because the store
        // goes on refusing.
        EXPECT_EQ(allNotes(store).size(), 2u);

        test::setRefusingWrites(context, false);
        ASSERT_TRUE(context.save()) << "the store's retry";
        EXPECT_EQ(notesWithBody(store, c.keptBody).size(), 1u);
        // The retry wrote the draft's new note, and that alone cleared the draft, with no further
        // call to saveQuickCapture.
        EXPECT_TRUE(draft.text().isEmpty());
    }
}

// The store can write the waiting note without the panel being involved. The draft is cleared and
// announced only if its text is still the text that was written.
TEST(QuickCapture, TheStoresRetryWritingTheNoteEndsTheDraft)
{
    // Text typed since then stays without an announcement, though the problem goes. If the note
    // was deleted first, nothing of the draft was written, so both its text and its problem stay.
    const struct {
        const char* name;
        QString typedAfterwards; // empty: the text is left as it was saved
        bool noteDeletedFirst;
        bool textStays;
        int announcements;
    } cases[] = {
        {"written as typed", {}, false, false, 1},
        {"typed on since", "Call the plumber, and the roofer", false, true, 0},
        {"deleted before it was written", {}, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedQuickNote refused;
        auto& [store, context, announcer, announced, draft, outcome] = refused;
        ASSERT_EQ(outcome, QuickCaptureSaveOutcome::keepPanel);
        if (!c.typedAfterwards.isEmpty())
            draft.setText(c.typedAfterwards);
        if (c.noteDeletedFirst)
            context.deleteRecord(notesWithBody(store, "Call the plumber").front());
        // Gives the retry something to write in the case where the waiting note is gone.
        Note* other = context.insert(std::make_unique<Note>(QStringLiteral("Something else")));

        test::setRefusingWrites(context, false);
        ASSERT_TRUE(context.save()) << "the store's retry";
        EXPECT_FALSE(other->hasPendingInsert());
        EXPECT_EQ(notesWithBody(store, "Call the plumber").size(), c.noteDeletedFirst ? 0u : 1u);
        EXPECT_EQ(draft.text().isEmpty(), !c.textStays);
        EXPECT_EQ(draft.problem().has_value(), c.noteDeletedFirst) << "the problem goes with the note's write";
        EXPECT_EQ(announced.count(), c.announcements);
        // In all three cases the draft lets go of the note, so a later save starts a new one and
        // does not reach for a written or deleted note.
        EXPECT_EQ(draft.waitingNote(), nullptr);
    }
}

// The quick note's outcome depends on its own write, not on whether the whole context could be
// saved.
TEST(QuickCapture, AnotherNotesStuckChangeDoesNotFailTheQuickNote)
{
    ModelContainerResult store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    Note* stuck = test::addStuckChange(context);
    QuickCaptureDraft draft;
    draft.setText("Water the plants");
    EXPECT_EQ(saveQuickCapture(draft, store, nullptr), QuickCaptureSaveOutcome::hidePanel);
    EXPECT_FALSE(draft.problem());
    EXPECT_TRUE(draft.text().isEmpty());
    ASSERT_EQ(notesWithBody(store, "Water the plants").size(), 1u);
    EXPECT_FALSE(notesWithBody(store, "Water the plants").front()->hasPendingInsert()) << "in the file";
    EXPECT_TRUE(stuck->hasUnwritableChange());
    // The stuck change still makes a full save fail, which must not undo the note already written.
    EXPECT_FALSE(context.save());
    EXPECT_EQ(notesWithBody(store, "Water the plants").size(), 1u) << "nothing took it back";
}

} // namespace
} // namespace pellora
