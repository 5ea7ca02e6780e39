/*
 * Runs the note actions and queries against real stores, mostly in memory, and checks both the
 * reply and the notes left behind. An action takes the opened store, works on its main context and
 * answers with a result or a failure. A failure carries a refusal code when the request itself is
 * turned down, and none when the store could not read or write. The later tests make a store
 * refuse writes, hold a stuck change or lose a side table, then let it recover to see what was
 * kept. The last test covers the search index and the identifiers passed to and from it.
 */
#include "integrations/NoteEntity.h"
#include "integrations/NoteIntents.h"
#include "integrations/NoteSearchIndex.h"

#include "richtext/document/AttributedText.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/TestEnvironment.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Gives each test its own empty store in memory and a fixed base time, so that orders by date do
// not depend on the clock.
class NoteIntentsTest : public testing::Test {
protected:
    NoteIntentsTest() { store.container = test::makeMemoryContainer(); }

    ModelContext& context() { return store.container->mainContext(); }

    // Adds a saved note whose time lies the given minutes before base, so a larger number means an
    // older note. The context owns the note and the pointer is only borrowed.
    Note* addNote(const QString& body, std::optional<QString> title = std::nullopt, int minutesAgo = 0)
    {
        Note* note = context().insert(std::make_unique<Note>(body, title));
        note->setUpdatedAt(base.addSecs(-60 * minutesAgo));
        EXPECT_TRUE(context().save());
        return note;
    }

    std::vector<Note*> notesWithBody(const QString& body)
    {
        return context().fetch<Note>([&](const Note& n) { return n.bodyText() == body; });
    }

    // Unwraps a reply that should have succeeded. On a failure it records the message and returns
    // an empty result, so the test can go on. The reference points into the reply: with a
    // temporary it lasts only to the end of the full expression, which is why callers that need it
    // longer copy it.
    static const IntentResult& result(const IntentReply& reply)
    {
        static const IntentResult none;
        const auto* ok = std::get_if<IntentResult>(&reply);
        EXPECT_NE(ok, nullptr) << (std::holds_alternative<IntentFailure>(reply)
                                       ? std::get<IntentFailure>(reply).message.toStdString()
                                       : std::string());
        return ok ? *ok : none;
    }

    ModelContainerResult store;
    QDateTime base{QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc()};
};

// Covers what is stored and what is said: blank text is refused, text and title are trimmed, and a
// title of blanks counts as none.
TEST_F(NoteIntentsTest, CreateNoteTrimsAndAnswersWithTheDisplayTitle)
{
    EXPECT_EQ(std::get<IntentFailure>(CreateNoteIntent{" \n\t ", std::nullopt}.perform(store)),
              (IntentFailure{"There's no text to save.", NoteIntentError::emptyNote}));

    // The title is only spaces, so the answer names the note by its first line, Groceries.
    EXPECT_EQ(result(CreateNoteIntent{"  Groceries\nmilk\n", QString("   ")}.perform(store)).dialog,
              "Saved \u201CGroceries\u201D.");
    const auto created = notesWithBody("Groceries\nmilk");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_FALSE(created.front()->title());
    EXPECT_EQ(created.front()->color(), Note::defaultColor);
    // The action also prepares the note's chunks; saving the body alone would leave this empty.
    EXPECT_FALSE(created.front()->chunks().empty());

    // A real title is used in the answer in place of the body's first line.
    EXPECT_EQ(result(CreateNoteIntent{"Body", QString("  Plan  ")}.perform(store)).dialog, "Saved \u201CPlan\u201D.");
    EXPECT_EQ(notesWithBody("Body").front()->title(), QString("Plan"));
}

// The spoken count and the returned list have different limits: 25 matches are counted, but only
// ten are listed.
TEST_F(NoteIntentsTest, SearchCountsEveryMatchAndListsTheTenNewest)
{
    for (int i = 0; i < 25; ++i)
        addNote(QString("Budget line %1\nmore").arg(i), std::nullopt, i);
    addNote("Only title here", QString("Solo"), 30);
    // This note matches and is just one minute old. If deleted notes were searched, the count
    // would be 26 and it would appear among the ten.
    Note* gone = addNote("Budget deleted", std::nullopt, 1);
    gone->softDelete();

    const IntentResult many = result(SearchNotesIntent{"budget"}.perform(store));
    EXPECT_EQ(many.dialog, "Found 25 notes.");
    ASSERT_EQ(many.value.size(), 10);
    // An entry joins the title and the preview with a colon; the lower-case query also shows that
    // case is ignored.
    EXPECT_EQ(many.value.front(), "Budget line 0: more");

    EXPECT_EQ(result(SearchNotesIntent{"Only title"}.perform(store)).dialog, "Found 1 note.");
    // The answer quotes the query as it was typed, spaces included.
    const IntentResult none = result(SearchNotesIntent{" nowhere "}.perform(store));
    EXPECT_EQ(none.dialog, "No notes mention \u201C nowhere \u201D.");
    EXPECT_TRUE(none.value.isEmpty());
    // A blank query matches all notes not deleted: the 25 budget lines and the one titled Solo, 26
    // in all.
    EXPECT_EQ(result(SearchNotesIntent{"  "}.perform(store)).dialog, "Found 26 notes.");

    // With one line there is nothing left for a preview, so the entry is the title alone, without
    // a colon.
    addNote("Single line", std::nullopt, 40);
    EXPECT_EQ(result(SearchNotesIntent{"Single line"}.perform(store)).value, QStringList{"Single line"});
}

// Covers the separator between old and new text, the time given to the note and the two kinds of
// refusal.
TEST_F(NoteIntentsTest, AddToNoteAppendsOneLineAndRefusesGoneNotes)
{
    // One body already ends in a line break and the other does not. Both must become the same two
    // lines, so a break is added only where it is needed.
    Note* ending = addNote("First\n");
    Note* open = addNote("First");
    // Passing the time in lets the test compare updatedAt exactly.
    const QDateTime later = base.addDays(1);
    for (Note* note : {ending, open}) {
        const NoteEntity entity = NoteEntity::from(*note);
        EXPECT_EQ(result(AppendToNoteIntent{entity, "  second  "}.perform(store, later)).dialog,
                  "Added to \u201CFirst\u201D.");
        EXPECT_EQ(note->bodyText(), "First\nsecond");
        EXPECT_EQ(note->updatedAt(), later);
    }
    EXPECT_EQ(std::get<IntentFailure>(AppendToNoteIntent{NoteEntity::from(*open), "\n"}.perform(store)).refusal,
              NoteIntentError::emptyNote);
    // The entity still carries a valid id, but the note behind it is deleted, so the lookup has to
    // refuse it just like the unknown id below.
    open->softDelete();
    EXPECT_EQ(std::get<IntentFailure>(AppendToNoteIntent{NoteEntity::from(*open), "x"}.perform(store)),
              (IntentFailure{"That note is no longer there.", NoteIntentError::noteNotFound}));
    EXPECT_EQ(std::get<IntentFailure>(AppendToNoteIntent{{"no-such-id", "T", ""}, "x"}.perform(store)).refusal,
              NoteIntentError::noteNotFound);
}

// Appended text takes its look from the end of the body. Properties that belong to the old words,
// such as a link or a ticked box, must not spread to the new line.
TEST_F(NoteIntentsTest, AppendedTextKeepsTheStyleButNotTheLinkStrikeOrCheckbox)
{
    Note* note = addNote("");
    TextAttributes styled;
    styled.font = TextFont::system(18, true);
    styled.link = "https://example.com";
    styled.strikethroughStyle = 1;
    styled.checkboxID = "box";
    styled.checkboxState = true;
    AttributedText body("☑ done", styled);
    // storeAttributedText returns a problem when it fails, so a false value here means the body
    // was stored.
    ASSERT_FALSE(storeAttributedText(*note, body));
    AppendToNoteIntent::appendText("next", *note, base);
    const auto read = attributedText(*note);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string(), "☑ done\nnext");
    // The last character belongs to the added word, so its attributes are those given to the new
    // text.
    const TextAttributes& added = read->attributesAt(read->length() - 1);
    ASSERT_TRUE(added.font);
    EXPECT_EQ(added.font->pointSize, 18);
    EXPECT_TRUE(added.font->bold);
    EXPECT_TRUE(added.link.isEmpty());
    EXPECT_EQ(added.strikethroughStyle, 0);
    EXPECT_TRUE(added.checkboxID.isEmpty());
    EXPECT_EQ(note->bodyText(), "☑ done\nnext");

    // An empty rich body is dropped: the note continues in plain text.
    Note* plain = addNote("kept body");
    plain->setRichTextData(QByteArray());
    AppendToNoteIntent::appendText("more", *plain, base);
    EXPECT_EQ(plain->bodyText(), "kept body\nmore");
    EXPECT_FALSE(plain->richTextData());
}

TEST_F(NoteIntentsTest, EntityQueries)
{
    std::vector<Note*> notes;
    // Notes run from newest to oldest by index, and each has a second line of 100 characters,
    // longer than a preview may be.
    for (int i = 0; i < 30; ++i)
        notes.push_back(addNote(QString("Note %1\n%2").arg(i).arg(QString(100, u'x')), std::nullopt, i));
    for (int i : {5, 12, 20})
        notes[std::size_t(i)]->setPinned(true);
    Note* untitled = addNote("", std::nullopt, 100);

    // Suggestions stop at 20 of the 31 notes. Pinned notes come first, newest first (5, 12, 20),
    // and then the rest by date, starting with note 0.
    const auto suggested = std::get<QList<NoteEntity>>(NoteEntityQuery::suggestedEntities(store));
    ASSERT_EQ(suggested.size(), 20);
    EXPECT_EQ(suggested[0].id, notes[5]->id());
    EXPECT_EQ(suggested[1].id, notes[12]->id());
    EXPECT_EQ(suggested[2].id, notes[20]->id());
    EXPECT_EQ(suggested[3].id, notes[0]->id());

    // A text search has the same limit of 20, but pinning does not lift a note here: note 0 leads
    // although note 5 is pinned.
    const auto matching = std::get<QList<NoteEntity>>(NoteEntityQuery::entities(store, QString("Note")));
    ASSERT_EQ(matching.size(), 20);
    EXPECT_EQ(matching.front().id, notes[0]->id());

    notes[3]->softDelete();
    // Four ids give two entities: note 3 is deleted and note 1 is asked for twice. The answer is
    // in date order, not in the order of the ids, so note 1 comes before note 9.
    const auto byId = std::get<QList<NoteEntity>>(
        NoteEntityQuery::entities(store, QStringList{notes[9]->id(), notes[3]->id(), notes[1]->id(), notes[1]->id()}));
    ASSERT_EQ(byId.size(), 2);
    EXPECT_EQ(byId[0].id, notes[1]->id());
    EXPECT_EQ(byId[1].id, notes[9]->id());
    EXPECT_EQ(byId[0].preview.size(), 80);

    const NoteEntity blank = NoteEntity::from(*untitled);
    EXPECT_EQ(blank.title, "Untitled Note");
    EXPECT_TRUE(blank.preview.isEmpty());

    // A store that did not open has no container, only an error. Queries and actions must hand on
    // its message without touching the container.
    ModelContainerResult closed{nullptr, StoreError{"The store is damaged."}};
    EXPECT_EQ(std::get<QString>(NoteEntityQuery::suggestedEntities(closed)), "The store is damaged.");
    EXPECT_EQ(std::get<IntentFailure>(SearchNotesIntent{"x"}.perform(closed)).message, "The store is damaged.");
}

// A refused save is reported as a failure, yet the new note and the added line stay in the context
// for a later save. Callers must not take the failure to mean that nothing happened.
TEST(NoteIntentsSaving, AStoreRefusingWritesKeepsWhatTheActionsDidAndWritesItOnce)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath("store/default.store");
    {
        ModelContainerResult store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        ModelContext& context = store.container->mainContext();
        Note* target = context.insert(std::make_unique<Note>(QString("Start")));
        ASSERT_TRUE(context.save());

        // The target is saved before this, so the only changes waiting are those of the two
        // actions.
        test::setRefusingWrites(context, true);
        const auto created = CreateNoteIntent{"Locked out", std::nullopt}.perform(store);
        const auto appended = AppendToNoteIntent{NoteEntity::from(*target), "more"}.perform(store);
        ASSERT_TRUE(std::holds_alternative<IntentFailure>(created));
        ASSERT_TRUE(std::holds_alternative<IntentFailure>(appended));
        // No refusal code is set: the request was valid and the store was at fault.
        EXPECT_FALSE(std::get<IntentFailure>(created).refusal);
        EXPECT_EQ(std::get<IntentFailure>(created).message, context.saveFailure()->message)
            << "the store's sentence, which says the change is kept";
        // Kept with the store and listed, not taken back.
        EXPECT_EQ(context.fetch<Note>([](const Note& n) { return n.bodyText() == "Locked out"; }).size(), 1u);
        EXPECT_EQ(target->bodyText(), "Start\nmore");

        test::setRefusingWrites(context, false);
        ASSERT_TRUE(context.save()) << "the store's next save, as its retry makes it";
    }
    // The first store ended with its scope, so these notes come from the file. A size of exactly
    // one also catches a note written twice.
    ModelContainerResult reopened = test::openFileStore(path);
    ModelContext& context = reopened.container->mainContext();
    EXPECT_EQ(context.fetch<Note>([](const Note& n) { return n.bodyText() == "Locked out"; }).size(), 1u);
    EXPECT_EQ(context.fetch<Note>([](const Note& n) { return n.bodyText() == "Start\nmore"; }).size(), 1u);
}

// One unwritable note makes a whole save report failure. The actions must judge by whether their
// own note was written, or every action would fail while that note is stuck.
TEST(NoteIntentsSaving, AnotherNotesStuckChangeDoesNotMakeTheActionsFail)
{
    ModelContainerResult store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    Note* target = context.insert(std::make_unique<Note>(QString("Start")));
    ASSERT_TRUE(context.save());
    Note* stuck = test::addStuckChange(context);

    const auto created = CreateNoteIntent{"Written", std::nullopt}.perform(store);
    const auto appended = AppendToNoteIntent{NoteEntity::from(*target), "more"}.perform(store);
    ASSERT_TRUE(std::holds_alternative<IntentResult>(created)) << std::get<IntentFailure>(created).message.toStdString();
    ASSERT_TRUE(std::holds_alternative<IntentResult>(appended));
    const auto made = context.fetch<Note>([](const Note& n) { return n.bodyText() == "Written"; });
    ASSERT_EQ(made.size(), 1u);
    // No save of the whole context has succeeded since the stuck change, so the action itself must
    // have got this note written.
    EXPECT_FALSE(made.front()->hasPendingInsert()) << "in the file";
    EXPECT_EQ(target->bodyText(), "Start\nmore");
    EXPECT_TRUE(stuck->hasUnwritableChange());

    // The next save still refuses the stuck change alone and keeps both actions' work.
    EXPECT_FALSE(context.save());
    EXPECT_EQ(context.fetch<Note>([](const Note& n) { return n.bodyText() == "Written"; }).size(), 1u);
    EXPECT_EQ(target->bodyText(), "Start\nmore");
}

// When the rich body cannot be read, adding to the note would mean replacing a text nobody has
// seen. The action has to refuse and leave the body, the time and the context as they were.
TEST(NoteIntentsUnreadableBody, AddToNoteRefusesWithTheStoresSentenceAndChangesNothing)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath("store/default.store");
    const QDateTime edited(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    {
        ModelContainerResult store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        ModelContext& context = store.container->mainContext();
        Note* note = context.insert(std::make_unique<Note>(QString(), QString("Rich")));
        TextAttributes bold;
        bold.font = TextFont::system(15, true);
        ASSERT_FALSE(storeAttributedText(*note, AttributedText("Call the plumber", bold)));
        note->setUpdatedAt(edited);
        ASSERT_TRUE(context.save());
    }
    // Opened again, as after a start: the body is read on first use.
    ModelContainerResult store = test::openFileStore(path);
    ModelContext& context = store.container->mainContext();
    Note* note = context.fetch<Note>().front();
    // The entity is made before the table fails, and the same one serves both attempts.
    const NoteEntity entity = NoteEntity::from(*note);
    const QDateTime later = edited.addDays(1);

    test::setSideTableUnreadable(context, "Note_richTextData", true);
    const IntentReply refused = AppendToNoteIntent{entity, "Ask about the boiler"}.perform(store, later);
    ASSERT_TRUE(std::holds_alternative<IntentFailure>(refused)) << std::get<IntentResult>(refused).dialog.toStdString();
    const IntentFailure& failure = std::get<IntentFailure>(refused);
    EXPECT_FALSE(failure.refusal);
    // Only the start is compared, which leaves the end of the store's own sentence free to vary.
    EXPECT_TRUE(failure.message.startsWith("The text of \u201CRich\u201D couldn’t be read, so nothing was added to it. "
                                           "A value couldn’t be read from"))
        << failure.message.toStdString();
    EXPECT_EQ(note->bodyText(), "Call the plumber");
    EXPECT_EQ(note->updatedAt(), edited);
    // Nothing is waiting to be saved, so a later save cannot write half of the refused action.
    EXPECT_FALSE(context.hasChanges());

    // Read again once the store reads: the line joins the rich body, in its style.
    test::setSideTableUnreadable(context, "Note_richTextData", false);
    const IntentReply added = AppendToNoteIntent{entity, "Ask about the boiler"}.perform(store, later);
    ASSERT_TRUE(std::holds_alternative<IntentResult>(added)) << std::get<IntentFailure>(added).message.toStdString();
    EXPECT_EQ(std::get<IntentResult>(added).dialog, "Added to \u201CRich\u201D.");
    const auto body = attributedText(*note);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->string(), "Call the plumber\nAsk about the boiler");
    ASSERT_TRUE(body->attributesAt(body->length() - 1).font);
    EXPECT_TRUE(body->attributesAt(body->length() - 1).font->bold);
    EXPECT_EQ(note->bodyText(), "Call the plumber\nAsk about the boiler");
}

// Covers what an item holds, how words are matched, when the index is replaced and how an activity
// leads back to a note.
TEST(NoteSearchIndex, ItemsAndTheReplacementOfTheDomain)
{
    auto container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    // The space after the 499 letters is character 500, so the cut falls just before the word
    // hidden. The expected description keeps that space and so shows the exact limit.
    Note* long_ = context.insert(std::make_unique<Note>(QString(499, u'a') + " hidden", QString("Long")));
    Note* untitled = context.insert(std::make_unique<Note>(QString("\n  \nFirst real line of the body that goes on and on past fifty\nx")));
    untitled->setTags({"work", "plans"});

    const SearchableItem item = searchableItem(*long_);
    EXPECT_EQ(item.domainIdentifier, "notes");
    EXPECT_EQ(item.contentDescription(), QString(499, u'a') + " ");
    EXPECT_TRUE(item.keywords.isEmpty());
    EXPECT_EQ(searchableItem(*untitled).title, untitled->displayTitle());
    EXPECT_EQ(searchableItem(*untitled).keywords, (QStringList{"work", "plans"}));

    NoteSearchIndex index;
    index.reindexAll({long_, untitled}, true);
    // Tags are searched as well as text, and case does not matter. With several words each one
    // must match: first and fifty find the note, first and absent do not.
    EXPECT_EQ(index.search({"PLANS"}), QStringList{untitled->id()});
    EXPECT_EQ(index.search({"first", "fifty"}), QStringList{untitled->id()});
    EXPECT_TRUE(index.search({"first", "absent"}).isEmpty());
    EXPECT_TRUE(index.search({"hidden"}).isEmpty()) << "only the first 500 characters are searched";
    index.reindexAll({untitled}, false); // switched off: the index stays as it was
    EXPECT_EQ(index.items().size(), 2);
    index.reindexAll({}, true);           // the last note went to Deleted Notes
    EXPECT_TRUE(index.items().isEmpty());

    // An id comes back only for the right activity type with a text identifier; another type, a
    // missing identifier and the number 7 all give nothing.
    EXPECT_EQ(spotlightNoteID(UserActivity{searchableItemActionType, {{searchableItemActivityIdentifier, "N1"}}}),
              QString("N1"));
    EXPECT_FALSE(spotlightNoteID(UserActivity{"other", {{searchableItemActivityIdentifier, "N1"}}}));
    EXPECT_FALSE(spotlightNoteID(UserActivity{searchableItemActionType, {}}));
    EXPECT_FALSE(spotlightNoteID(UserActivity{searchableItemActionType, {{searchableItemActivityIdentifier, 7}}}));

    long_->setUpdatedAt(QDateTime::fromSecsSinceEpoch(1000));
    untitled->setUpdatedAt(QDateTime::fromSecsSinceEpoch(2500));
    // The id is built from the switch, the number of notes and the latest change in seconds: two
    // notes changed at 1000 and 2500 give true-2-2500. Without notes both numbers are 0.
    EXPECT_EQ(spotlightTaskID(true, {long_, untitled}), "true-2-2500");
    EXPECT_EQ(spotlightTaskID(false, {}), "false-0-0");
}

} // namespace
} // namespace pellora
