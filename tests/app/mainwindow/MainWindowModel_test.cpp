/*
 * Checks what a main window shows and does with its notes: sidebar lists, search, selection,
 * creation, deletion with undo, trash, and save notices. Fixture tests start from five saved notes
 * and create one or more windows over the same context, settings and notification centre, so a
 * change made through one window, or on a note directly, can be seen in another. List and lookup
 * queries are read straight after a change, while opening by notification, notice timeouts and
 * re-indexing need the event loop to run first. The last three tests build their own store on
 * disk, because they depend on failed saves, a replaced file or a reopened store.
 */
#include "app/mainwindow/MainWindowFixture.h"

#include "base/NotificationNames.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"

#include <QCoreApplication>

namespace pellora::test {
namespace {

using Kind = SidebarItem::Kind;

// A store with every kind of note the sidebar items tell apart.
class MainWindowModelTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Ages run from 0 to 4 days in the order of insertion, so the expected lists, newest edit
        // first, read in the same order as these lines. A new note with a smaller age would move
        // to the front of those lists.
        groceries = addNote("Groceries", "milk and bread", 0, {"home"});
        standup = addNote("Standup", "sprint review", 1, {"work"}, NoteType::minutes);
        trip = addNote("Trip", "passport", 2, {"home", "Work"});
        trip->setPinned(true);
        // Packing is the one sub-note here. It carries the only "travel" tag and the only star, so
        // tests can tell a note that matches by itself from one that is reached through its
        // parent.
        packing = addNote("Packing", "socks", 3, {"travel"}, NoteType::sticky, trip);
        packing->setStarred(true);
        gone = addNote("Gone", "old", 4, {"attic"});
        gone->softDelete();
        // The fixture turns autosave off, so this save sets the state that a rollback returns to,
        // and it lets tests use hasChanges() to see whether a window wrote or changed anything.
        context().save();
    }

    // These pointers don't own the notes: insert() took them over for the context. Once a test
    // deletes a record for good its pointer must not be used again, which is why such tests copy
    // the id beforehand.
    Note* groceries = nullptr;
    Note* standup = nullptr;
    Note* trip = nullptr;
    Note* packing = nullptr;
    Note* gone = nullptr;
};

TEST_F(MainWindowModelTest, FilteredNotesForEverySidebarItem)
{
    auto window = makeWindow();
    // Sub-notes are left out of every one of these lists: Packing is active, starred and tagged
    // "travel", yet it appears in none of them. Each expected list is ordered by last edit, newest
    // first.
    const std::vector<std::pair<SidebarItem, QStringList>> cases {
        {SidebarItem::allNotes(), {"Groceries", "Standup", "Trip"}},
        {SidebarItem::stickyNotes(), {"Groceries", "Trip"}},
        {SidebarItem::meetingMinutes(), {"Standup"}},
        {SidebarItem::pinned(), {"Trip"}},
        {SidebarItem::starred(), {}}, // the starred sub-note lives only under its parent
        {SidebarItem::tag("home"), {"Groceries", "Trip"}},
        {SidebarItem::tag("work"), {"Standup"}}, // case-sensitive: "Work" is another tag
        {SidebarItem::tag("travel"), {}},
        {SidebarItem::chat(), {"Groceries", "Standup", "Trip"}},
        {SidebarItem::deletedNotes(), {"Gone"}},
    };
    for (const auto& [item, expected] : cases) {
        window->setSelectedSidebarItem(item);
        EXPECT_EQ(titles(window->filteredNotes()), expected) << item.storedValue().toStdString();
    }
}

TEST_F(MainWindowModelTest, SearchModeListsEveryActiveNoteWhateverTheItemExceptDeletedNotes)
{
    auto window = makeWindow();
    window->setSelectedSidebarItem(SidebarItem::tag("work"));
    // A single space already counts as a search. All four active notes match it, and Packing is
    // listed beside its parent instead of beneath it, which gives "4 Found" in one section.
    window->setSearchText(" ");
    const auto all = window->filteredNotes();
    EXPECT_EQ(titles(all), (QStringList {"Groceries", "Standup", "Trip", "Packing"}));
    const auto sections = window->listSections(all);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "4 Found");
    EXPECT_FALSE(window->showsSubNotes(*trip)); // no disclosures while searching

    window->setSearchText("socks");
    EXPECT_EQ(window->listSections(window->filteredNotes())[0].title, "1 Found");
    window->setSearchText("nothing like this");
    EXPECT_TRUE(window->listSections(window->filteredNotes()).empty());

    // The search text set last matches no note, yet Gone is still listed: Deleted Notes shows its
    // own notes and does not filter them by the search.
    window->setSelectedSidebarItem(SidebarItem::deletedNotes());
    EXPECT_EQ(titles(window->filteredNotes()), QStringList {"Gone"});
}

TEST_F(MainWindowModelTest, SectionsPinnedTodayYesterday)
{
    auto window = makeWindow();
    QStringList seen;
    // Each section is flattened to "title:notes", so one comparison covers the order of the
    // sections, their titles and their content. Trip was edited two days ago but shows up only
    // under Pinned, with no date section of its own.
    for (const NoteSection& section : window->listSections(window->filteredNotes()))
        seen << section.title + ":" + titles(section.notes).join(",");
    EXPECT_EQ(seen, (QStringList {"Pinned:Trip", "Today:Groceries", "Yesterday:Standup"}));
    EXPECT_TRUE(window->showsSubNotes(*trip));
}

TEST_F(MainWindowModelTest, TagCountsAndDeletedBadge)
{
    auto window = makeWindow();
    // Sub-notes count here, unlike in the tag lists: "travel" comes from Packing alone. "attic" is
    // missing because its only note is deleted, and "home" is 2 from Groceries and Trip.
    const std::vector<TagCount> expected {{"home", 2}, {"travel", 1}, {"work", 1}, {"Work", 1}};
    auto tags = window->tagCounts();
    // "work" and "Work" compare equal by the locale: either order is right.
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0], expected[0]);
    EXPECT_EQ(tags[1], expected[1]);
    EXPECT_EQ(tags[2].count + tags[3].count, 2);
    EXPECT_EQ(window->deletedCount(), 1);
    // Deleting a parent takes its sub-notes along, so the badge goes from 1 (Gone) to 3 (Gone,
    // Trip, Packing).
    window->deleteNote(trip->id()); // with its sub-note
    EXPECT_EQ(window->deletedCount(), 3);
}

TEST_F(MainWindowModelTest, RestoringTheSidebarSelection)
{
    auto window = makeWindow();
    // A stored tag is accepted only while an active note carries it. A tag without such a note, or
    // with no name, falls back to All Notes, so the window never opens on an item that the sidebar
    // doesn't offer.
    const std::vector<std::pair<QString, SidebarItem>> cases {
        {"tag:home", SidebarItem::tag("home")},
        {"tag:attic", SidebarItem::allNotes()}, // only a deleted note carries it
        {"tag:nobody", SidebarItem::allNotes()},
        {"tag:", SidebarItem::allNotes()},
        {"starred", SidebarItem::starred()},
        {"AllNotes", SidebarItem::allNotes()},
    };
    for (const auto& [stored, expected] : cases) {
        settings.setSidebarSelection(stored);
        window->restoreSidebarSelection();
        EXPECT_EQ(window->selectedSidebarItem(), expected) << stored.toStdString();
    }
    // The other direction: choosing an item writes it to the settings at once, without a separate
    // save call.
    window->setSelectedSidebarItem(SidebarItem::meetingMinutes());
    EXPECT_EQ(settings.sidebarSelection(), "meetingMinutes");
}

// A note looked up again (the selected one, many times per change) is the note as it is now.
TEST_F(MainWindowModelTest, LooksUpNotesByTheirIdAsTheyAreNow)
{
    auto window = makeWindow();
    const QString tripId = trip->id();
    EXPECT_EQ(window->note(tripId), trip);
    EXPECT_EQ(window->note(tripId), trip);
    EXPECT_EQ(window->note(groceries->id()), groceries);
    EXPECT_EQ(window->note(gone->id()), gone); // in Deleted Notes, still a note
    EXPECT_EQ(window->note(QStringLiteral("no-such-note")), nullptr);

    // Looking the note up just before the rename makes sure that an answer remembered for the old
    // id would be caught. The old id must find nothing and the new one must find the same note.
    EXPECT_EQ(window->note(tripId), trip);
    trip->setId(QStringLiteral("renamed"));
    EXPECT_EQ(window->note(tripId), nullptr);
    EXPECT_EQ(window->note(QStringLiteral("renamed")), trip);

    // The id is copied because the record is gone after deleteRecord(), and groceries can't be
    // asked for it any more.
    const QString groceriesId = groceries->id();
    EXPECT_EQ(window->note(groceriesId), groceries);
    context().deleteRecord(groceries);
    EXPECT_EQ(window->note(groceriesId), nullptr);
}

// The active notes, kept sorted between changes, follow every change of the notes.
TEST_F(MainWindowModelTest, ActiveNotesFollowEveryChangeOfTheNotes)
{
    auto window = makeWindow();
    const QStringList saved {"Groceries", "Standup", "Trip", "Packing"};
    // Read twice with no change in between, so that both a freshly built list and one kept from
    // the previous call are checked.
    EXPECT_EQ(titles(window->activeNotes()), saved);
    EXPECT_EQ(titles(window->activeNotes()), saved);

    // Ten days back is older than Packing's three, so Groceries drops from first to last. Nothing
    // is saved and no events run between this edit and the read, so the list has to notice the
    // change by itself.
    groceries->setUpdatedAt(clock.addDays(-10));
    EXPECT_EQ(titles(window->activeNotes()), (QStringList {"Standup", "Trip", "Packing", "Groceries"}));
    addNote("Fresh", "new", 0);
    EXPECT_EQ(titles(window->activeNotes()), (QStringList {"Fresh", "Standup", "Trip", "Packing", "Groceries"}));
    standup->softDelete();
    EXPECT_EQ(titles(window->activeNotes()), (QStringList {"Fresh", "Trip", "Packing", "Groceries"}));
    context().deleteRecord(trip); // with its sub-note
    EXPECT_EQ(titles(window->activeNotes()), (QStringList {"Fresh", "Groceries"}));
    // Rollback undoes everything since the save in SetUp: the changed date, the added note, the
    // soft deletion and the deleted pair. The list must then equal the one read at the start.
    context().rollback();
    EXPECT_EQ(titles(window->activeNotes()), saved);
}

// Every tag a sidebar item lists by, however many notes share it.
TEST_F(MainWindowModelTest, TagItemsListTheNotesCarryingTheTag)
{
    // Even numbers get "work" and odd ones the accented tag, fifteen each. Standup brings "work"
    // to 16, while Trip's "Work" stays out because of its capital letter. The decomposed spelling
    // added below brings the other tag to 16, since both spellings count as one tag.
    for (int i = 0; i < 30; ++i)
        addNote(QStringLiteral("Log %1").arg(i), "entry", 5 + i, {i % 2 == 0 ? "work" : "caf\u00e9"});
    addNote("Accented", "entry", 40, {QStringLiteral("cafe\u0301")}); // the same tag, decomposed
    auto window = makeWindow();
    window->setSelectedSidebarItem(SidebarItem::tag("work"));
    const auto work = window->filteredNotes();
    EXPECT_EQ(work.size(), 16u); // Standup and fifteen logs
    window->setSelectedSidebarItem(SidebarItem::tag(QStringLiteral("caf\u00e9")));
    const QStringList cafe = titles(window->filteredNotes());
    EXPECT_EQ(cafe.size(), 16);
    EXPECT_TRUE(cafe.contains("Accented"));
    for (const Note* note : work)
        EXPECT_TRUE(note->tags().contains("work"));
}

TEST_F(MainWindowModelTest, CreateNoteMovesTheSidebarSoTheNoteIsListed)
{
    struct Case {
        std::optional<SidebarItem> before;
        NoteType type;
        SidebarItem after;
    };
    // The rule behind the table: the sidebar stays where it is if the new note would be listed
    // there, and otherwise moves to All Notes. A minutes note keeps Meeting Minutes but leaves
    // Sticky Notes. A tag item stays for either type because the note is given that tag, whereas
    // Pinned and Starred are left because a new note is neither.
    const std::vector<Case> cases {
        {SidebarItem::allNotes(), NoteType::minutes, SidebarItem::allNotes()},
        {SidebarItem::stickyNotes(), NoteType::sticky, SidebarItem::stickyNotes()},
        {SidebarItem::stickyNotes(), NoteType::minutes, SidebarItem::allNotes()},
        {SidebarItem::meetingMinutes(), NoteType::minutes, SidebarItem::meetingMinutes()},
        {SidebarItem::meetingMinutes(), NoteType::sticky, SidebarItem::allNotes()},
        {SidebarItem::pinned(), NoteType::sticky, SidebarItem::allNotes()},
        {SidebarItem::starred(), NoteType::sticky, SidebarItem::allNotes()},
        {SidebarItem::chat(), NoteType::sticky, SidebarItem::allNotes()},
        {SidebarItem::deletedNotes(), NoteType::sticky, SidebarItem::allNotes()},
        {SidebarItem::tag("home"), NoteType::minutes, SidebarItem::tag("home")},
        {std::nullopt, NoteType::sticky, SidebarItem::allNotes()},
    };
    // Each case gets its own window, but the store is shared, so notes from earlier cases pile up.
    // The checks therefore look for the new note by its id and don't compare whole lists.
    for (const Case& c : cases) {
        auto window = makeWindow();
        window->setSelectedSidebarItem(c.before);
        // "milk" would hide an empty new note, so createNote() has to clear the search as well as
        // choose a suitable item.
        window->setSearchText("milk");
        const auto id = window->createNote(c.type);
        ASSERT_TRUE(id);
        EXPECT_EQ(window->selectedSidebarItem(), c.after);
        EXPECT_EQ(window->searchText(), "");
        EXPECT_EQ(window->selectedNoteId(), id);
        EXPECT_EQ(window->freshNoteId(), id);
        const Note* made = window->note(*id);
        EXPECT_EQ(made->noteTypeRaw(), note_type::rawValue(c.type));
        EXPECT_EQ(made->tags(), c.before && c.before->kind() == Kind::tag ? QStringList {"home"} : QStringList {});
        const auto listed = window->filteredNotes();
        EXPECT_NE(std::find(listed.begin(), listed.end(), made), listed.end());
    }
}

TEST_F(MainWindowModelTest, SubNoteInheritsColourAndTagsAndItsParentExpands)
{
    auto window = makeWindow();
    standup->setColor("#f9a8d4");
    // The parent's id is the second argument. The colour is changed first so that an inherited
    // value can't be mistaken for the default, and expanding the parent is what makes the new row
    // visible beneath it.
    const auto id = window->createNote(NoteType::minutes, standup->id());
    ASSERT_TRUE(id);
    const Note* child = window->note(*id);
    EXPECT_EQ(child->parentNote(), standup);
    EXPECT_EQ(child->color(), "#f9a8d4");
    EXPECT_EQ(child->tags(), QStringList {"work"});
    EXPECT_TRUE(window->expandedNotes().contains(standup->id()));
}

TEST_F(MainWindowModelTest, NoSubNoteUnderADeletedNote)
{
    auto window = makeWindow();
    const auto before = context().fetchCount<Note>();
    // Both a deleted parent and an unknown id give an empty result, and the unchanged count shows
    // that no note was inserted before the refusal.
    EXPECT_FALSE(window->createNote(NoteType::sticky, gone->id()));
    EXPECT_FALSE(window->createNote(NoteType::sticky, QStringLiteral("no-such-id")));
    EXPECT_EQ(context().fetchCount<Note>(), before);
}

TEST_F(MainWindowModelTest, ANewNoteRequestMakesOneNoteInTheWindowActiveLast)
{
    auto first = makeWindow();
    auto second = makeWindow();
    const auto before = context().fetchCount<Note>();
    // Both windows hear the request, but only one may act on it, hence the count of exactly one
    // more. As long as no window has been marked active, the one made first takes it.
    notifications.post(QString(NotificationName::createNewNote));
    EXPECT_EQ(context().fetchCount<Note>(), before + 1);
    EXPECT_TRUE(first->selectedNoteId());
    EXPECT_FALSE(second->selectedNoteId());

    second->markActive();
    notifications.post(QString(NotificationName::createNewMinutes));
    EXPECT_EQ(context().fetchCount<Note>(), before + 2);
    ASSERT_TRUE(second->selectedNoteId());
    EXPECT_EQ(second->selectedNote()->noteTypeRaw(), "minutes");

    // Closing the active window must hand its role on. Without that the next request would be
    // lost, and the count would stay at two more than at the start.
    second.reset(); // the active window closed: the remaining one takes the requests
    notifications.post(QString(NotificationName::createNewNote));
    EXPECT_EQ(context().fetchCount<Note>(), before + 3);
}

TEST_F(MainWindowModelTest, OpeningANoteById)
{
    auto window = makeWindow();
    int activations = 0;
    QObject::connect(window.get(), &MainWindowModel::activationRequested, [&] { ++activations; });
    window->setSelectedSidebarItem(SidebarItem::tag("work"));
    window->setSearchText("x");
    // Events are processed before checking that nothing was selected, because opening is deferred:
    // without that step the check would pass even if the deleted note were about to open.
    notifications.post(QString(NotificationName::openNote), gone->id());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->selectedNoteId());
    EXPECT_EQ(activations, 0);
    notifications.post(QString(NotificationName::openNote), 42); // not a note id
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->selectedNoteId());

    // Chosen once the event that asked has finished (it may come from the pane being replaced).
    notifications.post(QString(NotificationName::openNote), packing->id());
    EXPECT_FALSE(window->selectedNoteId());
    QCoreApplication::processEvents();
    // Opening leaves the tag item and the search behind, since either could hide the note. Packing
    // becomes the selected note, but its parent is not expanded for it.
    EXPECT_EQ(window->selectedNoteId(), packing->id());
    EXPECT_EQ(window->selectedSidebarItem(), SidebarItem::allNotes());
    EXPECT_EQ(window->searchText(), "");
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(window->expandedNotes().contains(trip->id()));
}

TEST_F(MainWindowModelTest, DeleteShowsTheNoticeUntilItsTimeout)
{
    auto window = makeWindow();
    // With an interval of 0 the notice times out on the next pass of the event loop. The checks up
    // to the announcement run before any events are processed, so they still see it.
    window->setUndoNoticeInterval(0);
    window->setSelectedNoteId(groceries->id());
    window->deleteNote(groceries->id());
    EXPECT_TRUE(groceries->isSoftDeleted());
    EXPECT_FALSE(window->selectedNoteId());
    EXPECT_EQ(window->recentlyDeletedId(), groceries->id());
    EXPECT_EQ(window->undoNoticeText(), "Note deleted");
    EXPECT_EQ(announcements, QStringList {"Note deleted. Press Ctrl Alt Z to undo."});
    EXPECT_TRUE(processEventsUntil([&] { return !window->recentlyDeletedId(); }));
    window->undoDelete(); // a stale shortcut press
    EXPECT_TRUE(groceries->isSoftDeleted());
}

TEST_F(MainWindowModelTest, UndoBringsBackOnlyTheLastDeletionWithTwoLevels)
{
    auto window = makeWindow();
    // This makes a chain of three: Trip, Packing, Deeper. Deletion reaches all of it, whereas undo
    // restores the note and its direct sub-notes only. Groceries, deleted just before, stays
    // deleted, because a new deletion replaces the one that could be undone.
    Note* deeper = addNote("Deeper", "x", 3, {}, NoteType::sticky, packing);
    window->deleteNote(groceries->id());
    window->deleteNote(trip->id());
    EXPECT_EQ(window->undoNoticeText(), "Note and sub-notes deleted");
    EXPECT_TRUE(deeper->isSoftDeleted());
    window->undoDelete();
    EXPECT_TRUE(groceries->isSoftDeleted());
    EXPECT_FALSE(trip->isSoftDeleted());
    EXPECT_FALSE(packing->isSoftDeleted());
    EXPECT_TRUE(deeper->isSoftDeleted()); // sub-notes of sub-notes stay
    EXPECT_EQ(window->selectedNoteId(), trip->id());
    EXPECT_FALSE(window->recentlyDeletedId());
    EXPECT_EQ(announcements.last(), "Note restored");
}

TEST_F(MainWindowModelTest, ABlankNoteIsDeletedForGoodWithoutANotice)
{
    auto window = makeWindow();
    // An empty title is stored as no title, and the body is whitespace only, so there is nothing
    // worth keeping. The note skips Deleted Notes, whose count stays at 1 for Gone, and so neither
    // a notice nor an announcement appears.
    Note* blank = addNote("", " \n\t ");
    const QString id = blank->id();
    window->deleteNote(id);
    EXPECT_EQ(window->note(id), nullptr);
    EXPECT_FALSE(window->recentlyDeletedId());
    EXPECT_TRUE(announcements.isEmpty());
    EXPECT_EQ(window->deletedCount(), 1);
}

TEST_F(MainWindowModelTest, DeletingANoteAlreadyInDeletedNotesChangesNothing)
{
    // A blank note is the harder case: among active notes, deleting it would remove it for good.
    // Once in Deleted Notes it has to be left alone like any other.
    Note* blank = addNote("", " \n");
    blank->softDelete();
    for (Note* note : {gone, blank})
        note->setDeletedAt(clock.addDays(-20));
    context().save();
    // Only the first way passes an id; the other two act on the window's selection. The loop
    // therefore selects the note before each press, so that all three aim at the same one.
    const std::vector<std::pair<const char*, std::function<void(MainWindowModel&, const QString&)>>> ways {
        {"the Delete key", [](MainWindowModel& window, const QString& id) { window.deleteNote(id); }},
        {"the Notes menu", [](MainWindowModel& window, const QString&) { window.deleteSelectedNote(); }},
        {"the menu's published action", [](MainWindowModel& window, const QString&) { window.makeActions().deleteSelectedNote(); }},
    };
    for (const auto& [way, press] : ways) {
        for (Note* note : {gone, blank}) {
            SCOPED_TRACE(std::string(way) + (note == blank ? ", blank note" : ", note with text"));
            auto window = makeWindow();
            window->setSelectedSidebarItem(SidebarItem::deletedNotes());
            window->setSelectedNoteId(note->id());
            press(*window, note->id());
            EXPECT_TRUE(note->isSoftDeleted());
            EXPECT_FALSE(note->isDeleted()) << "only the confirmation deletes for good";
            EXPECT_EQ(note->deletedAt(), clock.addDays(-20)) << "its 30 days run on";
            EXPECT_FALSE(window->recentlyDeletedId()) << "no undo out of the trash";
            EXPECT_TRUE(announcements.isEmpty());
            EXPECT_FALSE(context().hasChanges());
        }
    }
    EXPECT_EQ(makeWindow()->deletedCount(), 2);
}

TEST_F(MainWindowModelTest, PurgeKeepsNotesDeletedWithinThirtyDays)
{
    auto window = makeWindow();
    Note* recent = addNote("Recent");
    Note* old = addNote("Old");
    Note* undated = addNote("Undated");
    for (Note* note : {recent, old, undated})
        note->softDelete();
    recent->setDeletedAt(clock.addDays(-29));
    old->setDeletedAt(clock.addDays(-31));
    undated->setDeletedAt(std::nullopt);
    gone->setDeletedAt(clock.addDays(-31));
    // Groceries is deleted through the window so that an undo notice is pending, then backdated
    // past the limit. The purge must drop the notice too, or it would offer to undo the deletion
    // of a note that no longer exists.
    window->deleteNote(groceries->id());
    groceries->setDeletedAt(clock.addDays(-31)); // the notice's note goes, and the notice with it
    window->purgeExpiredDeletedNotes();
    // 29 days is inside the limit and 31 is beyond it, so Old, Gone and Groceries go. A deleted
    // note without a deletion date is kept, since its age can't be told.
    EXPECT_EQ(titles(window->deletedNotes()), (QStringList {"Recent", "Undated"}));
    EXPECT_FALSE(window->recentlyDeletedId());
}

TEST_F(MainWindowModelTest, BlankNotesOlderThanADaySpareTheNotesOpenInAnyWindow)
{
    auto window = makeWindow();
    auto other = makeWindow();
    Note* stale = addNote("", "", 2);
    // 0.04 days is 3456 seconds, a little under an hour, so this note is blank but too new to
    // remove. The others are two days old and differ only in being open in a window or having a
    // sub-note.
    Note* fresh = addNote("", "", 0.04);
    Note* openHere = addNote("", "", 2);
    Note* openThere = addNote("", "", 2);
    Note* withChild = addNote("", "", 2);
    addNote("Child", "x", 2, {}, NoteType::sticky, withChild);
    window->setSelectedNoteId(openHere->id());
    other->setSelectedNoteId(openThere->id());
    const QString staleId = stale->id();
    window->removeBlankNotes();
    EXPECT_EQ(window->note(staleId), nullptr);
    EXPECT_NE(window->note(fresh->id()), nullptr);
    EXPECT_NE(window->note(openHere->id()), nullptr);
    EXPECT_NE(window->note(openThere->id()), nullptr);
    EXPECT_NE(window->note(withChild->id()), nullptr);
}

TEST_F(MainWindowModelTest, APaneWhoseNoteVanishedShowsNothing)
{
    auto window = makeWindow();
    auto other = makeWindow();
    window->setSelectedNoteId(groceries->id());
    // The deletion goes through the other window, so this one learns of it only from the shared
    // store and must clear its selection without being told directly.
    other->deleteNote(groceries->id());
    other->permanentlyDelete(groceries->id());
    EXPECT_FALSE(window->selectedNoteId());
}

TEST_F(MainWindowModelTest, EmptyTrashSentenceAndCascade)
{
    auto window = makeWindow();
    EXPECT_EQ(window->emptyTrashMessage(), "1 deleted note will be removed from all your devices. This can't be undone.");
    // Adds Trip and Packing to Gone, which moves the sentence from singular to plural, and leaves
    // an undo notice pending for emptyTrash() to clear.
    window->deleteNote(trip->id());
    EXPECT_EQ(window->emptyTrashMessage(), "3 deleted notes will be removed from all your devices. This can't be undone.");
    EXPECT_EQ(window->permanentDeleteMessage(trip->id()),
              "\"Trip\" will be deleted from all your devices. This can't be undone.");
    window->setSelectedSidebarItem(SidebarItem::deletedNotes());
    window->setSelectedNoteId(packing->id());
    window->emptyTrash();
    EXPECT_FALSE(window->selectedNoteId());
    EXPECT_FALSE(window->recentlyDeletedId());
    EXPECT_EQ(window->deletedCount(), 0);
    // Autosave is off here, so having no changes left means that emptyTrash() saved the removal
    // itself.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(titles(window->activeNotes()), (QStringList {"Groceries", "Standup"}));
}

TEST_F(MainWindowModelTest, RestoringASubNoteWhoseParentIsStillDeletedMakesItTopLevel)
{
    auto window = makeWindow();
    window->deleteNote(trip->id());
    // Trip is still deleted, so a restored Packing that kept its parent would be listed nowhere.
    // Cutting the link makes it a top-level note that All Notes can show.
    window->restoreNote(packing->id());
    EXPECT_FALSE(packing->isSoftDeleted());
    EXPECT_EQ(packing->parentNote(), nullptr);
    EXPECT_TRUE(titles(window->filteredNotes()).contains("Packing"));
}

TEST_F(MainWindowModelTest, ChangingTheSidebarKeepsOnlyAListedSelection)
{
    auto window = makeWindow();
    window->setSelectedNoteId(packing->id());
    // Packing itself is tagged "travel", not "home". It stays selected because Trip is in the list
    // and Packing is reached through it; under Meeting Minutes neither is listed, so the selection
    // goes.
    window->setSelectedSidebarItem(SidebarItem::tag("home")); // its parent is listed
    EXPECT_EQ(window->selectedNoteId(), packing->id());
    window->setSelectedSidebarItem(SidebarItem::chat());
    EXPECT_EQ(window->selectedNoteId(), packing->id());
    window->setSelectedSidebarItem(SidebarItem::meetingMinutes());
    EXPECT_FALSE(window->selectedNoteId());
}

TEST_F(MainWindowModelTest, TitlesAndActions)
{
    auto window = makeWindow();
    EXPECT_EQ(window->noteTitle(), "All Notes");
    window->setSelectedSidebarItem(std::nullopt);
    EXPECT_EQ(window->noteTitle(), "Pellora AI");
    auto actions = window->makeActions();
    EXPECT_FALSE(actions.hasSelectedNote);
    // Without a selection both actions do nothing: the count below is still 1, for Gone alone.
    actions.togglePin();
    actions.deleteSelectedNote();
    EXPECT_EQ(window->deletedCount(), 1);

    window->setSelectedNoteId(groceries->id());
    EXPECT_EQ(window->noteTitle(), "Groceries");
    // The actions are made again after each change, because hasSelectedNote and
    // isSelectedNotePinned hold the state from when they were made.
    actions = window->makeActions();
    EXPECT_TRUE(actions.hasSelectedNote);
    actions.togglePin();
    EXPECT_TRUE(window->makeActions().isSelectedNotePinned);
    actions.showSidebarItem(SidebarItem::chat());
    EXPECT_EQ(window->noteTitle(), "AI Chat");

    window->setSelectedNoteId(gone->id());
    EXPECT_FALSE(window->makeActions().hasSelectedNote);

    // A hook that returns true means the key press was used up by the text being edited, so the
    // selected note must not be deleted.
    window->setDeleteInTextHook([] { return true; });
    window->setSelectedNoteId(groceries->id());
    window->makeActions().deleteSelectedNote();
    EXPECT_FALSE(groceries->isSoftDeleted());
}

TEST_F(MainWindowModelTest, WillDeleteAllNotesDropsSelectionAndUndo)
{
    auto window = makeWindow();
    window->deleteNote(groceries->id());
    window->setSelectedNoteId(standup->id());
    notifications.post(QString(NotificationName::willDeleteAllNotes));
    EXPECT_FALSE(window->selectedNoteId());
    EXPECT_FALSE(window->recentlyDeletedId());
}

TEST_F(MainWindowModelTest, ThreeChangesWithinTheDelayGiveOneReindex)
{
    auto window = makeWindow();
    int reindexes = 0;
    window->setReindexDelay(50);
    window->setReindexer([&](const std::vector<Note*>&, bool) { ++reindexes; });
    EXPECT_TRUE(processEventsUntil([&] { return reindexes == 1; })); // coming into view
    for (int i = 0; i < 3; ++i) {
        window->createNote(NoteType::sticky);
        // Running events after each note lets every change reach the window separately. The single
        // extra re-index then comes from the 50 ms delay joining them, not from the loop having
        // had no chance to run.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(processEventsUntil([&] { return reindexes == 2; }));
    // Pinning changes neither the count nor the latest edit: no re-index.
    const QString before = window->spotlightTaskId();
    window->toggleFlag(groceries->id(), MainWindowModel::Flag::pinned);
    EXPECT_EQ(window->spotlightTaskId(), before);
}

TEST_F(MainWindowModelTest, SaveFailureNoticeFollowsTheStore)
{
    auto window = makeWindow();
    EXPECT_TRUE(window->saveFailureMessage().isEmpty());
    emit context().saveFailed(QStringLiteral("The disk is full."));
    EXPECT_EQ(window->saveFailureMessage(), "The disk is full.");
}

// The notice that the changes couldn't be saved goes once the store's retry gets them through.
TEST(MainWindowModelStore, TheSaveFailureNoticeGoesOnceARetryGetsThrough)
{
    QTemporaryDir folder;
    QSettings settingsStore(folder.filePath("settings.ini"), QSettings::IniFormat);
    Settings settings(&settingsStore);
    NotificationCenter notifications;
    auto opened = openFileStore(folder.filePath("store.sqlite")); // autosave off: the test retries
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("body")));
    ASSERT_TRUE(context.save());
    MainWindowModel window(context, settings, notifications);

    // The disk is full: the file may not grow by a page.
    auto& db = StoreTestAccess::connection(context);
    // SQLite won't lower this limit below the file's current size, so the value 1 freezes the file
    // at the size it has. The 256 KiB written next needs new pages and fails as a full disk would.
    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1")));
    note->setRichTextData(QByteArray(256 * 1024, 'x'));
    EXPECT_FALSE(context.save());
    EXPECT_EQ(window.saveFailureMessage(), saveFailureSentence(StoreFailure::diskFull));

    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    // Nothing is edited again before this second save: the failed one kept the change pending, and
    // its success is what clears the notice.
    EXPECT_TRUE(context.save());
    EXPECT_TRUE(window.saveFailureMessage().isEmpty());
}

// The notes file replaced under the app (a backup of it restored): saves are refused, and the
// window offers to save the kept changes into the file now at the path, which does so.
TEST(MainWindowModelStore, ASaveIntoAReplacedFileIsOfferedAndDoneOnRequest)
{
    QTemporaryDir folder;
    QSettings settingsStore(folder.filePath("settings.ini"), QSettings::IniFormat);
    Settings settings(&settingsStore);
    NotificationCenter notifications;
    const QString path = folder.filePath("store.sqlite");
    auto opened = openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("body")));
    ASSERT_TRUE(context.save());
    auto window = std::make_unique<MainWindowModel>(context, settings, notifications);
    EXPECT_FALSE(window->offersSaveIntoFileNow());

    const QString backup = folder.filePath("backup.sqlite");
    const SqlValue into = backup;
    // Makes a complete copy while the store is open. The copy is taken before the title is edited,
    // so finding that title in the file later proves that it was written after the swap.
    ASSERT_TRUE(StoreTestAccess::connection(context).execute(QStringLiteral("VACUUM INTO ?"), std::span(&into, 1)));
    // On POSIX systems rename() puts the copy in place of the old file in one step, while the open
    // connection still holds the old one. That is the state in which the store refuses to save.
    ASSERT_EQ(std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()), 0);
    note->setTitle(QStringLiteral("Edited after the restore"));
    EXPECT_FALSE(context.save());
    EXPECT_EQ(window->saveFailureMessage(), saveFailureSentence(StoreFailure::replaced));
    EXPECT_TRUE(window->offersSaveIntoFileNow());

    window->saveIntoFileNow();
    EXPECT_TRUE(window->saveFailureMessage().isEmpty());
    EXPECT_FALSE(window->offersSaveIntoFileNow());
    EXPECT_FALSE(context.hasChanges());
    // The window refers to the context, so it goes before the container does. Both are released
    // before reopening, so that the notes below are read from the file and not from memory;
    // context and note are not valid after this.
    window.reset();
    opened = {};
    auto reopened = openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    const auto notes = reopened.container->mainContext().fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front()->title(), QStringLiteral("Edited after the restore"));
}

// A pin survives a restart without an explicit save, and updatedAt stays.
TEST(MainWindowModelStore, APinIsWrittenByTheAutosaveWithUpdatedAtUnchanged)
{
    QTemporaryDir folder;
    QSettings settingsStore(folder.filePath("settings.ini"), QSettings::IniFormat);
    Settings settings(&settingsStore);
    NotificationCenter notifications;
    const QString path = folder.filePath("store.sqlite");
    QString id;
    QDateTime edited;
    {
        // The inner block closes the window and the store before the file is opened again, so the
        // second half sees only what reached the disk.
        auto opened = ModelContainer::create(appEntities(), StoreConfiguration {false, path});
        ASSERT_TRUE(opened.isOpen());
        ModelContext& context = opened.container->mainContext();
        context.setAutosaveDelay(10);
        Note* note = context.insert(std::make_unique<Note>(QStringLiteral("body")));
        // Saved before the pin is toggled, so that the pin is the only change waiting and the
        // autosave, 10 ms later, is what writes it.
        context.save();
        id = note->id();
        edited = note->updatedAt();
        MainWindowModel window(context, settings, notifications);
        window.toggleFlag(id, MainWindowModel::Flag::pinned);
        EXPECT_TRUE(processEventsUntil([&] { return !context.hasChanges(); }));
    }
    auto reopened = ModelContainer::create(appEntities(), StoreConfiguration {false, path});
    ASSERT_TRUE(reopened.isOpen());
    const auto notes = reopened.container->mainContext().fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0]->pinned());
    EXPECT_EQ(notes[0]->updatedAt(), edited);
}

} // namespace
} // namespace pellora::test
