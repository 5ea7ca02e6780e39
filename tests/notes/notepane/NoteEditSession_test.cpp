#include "notes/notepane/FakeAutosaveTimer.h"
#include "notes/NoteEditSession.h"
#include "notes/DecodedBodyCache.h"
#include "notes/NoteLinks.h"
#include "base/Settings.h"
#include "richtext/NoteTextSize.h"
#include "richtext/document/RtfReader.h"
#include "richtext/editing/BodyEditing.h"
#include "store/Chunk.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/PassageRenewal.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace pellora {
namespace {

const QDateTime past(QDate(2020, 5, 1), QTime(9, 0), Qt::UTC);
const QDateTime later(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);

AttributedText plain(const QString& text)
{
    return AttributedText(text, bodyAttributes(15));
}

// A stored note ("Stored title", "stored words", never indexed, last edited in the past) and a
// pane's session over it whose editor is a plain value the test types into.
class NoteEditSessionTest : public testing::Test {
protected:
    void SetUp() override { openStore(test::openMemoryStore()); }

    void openStore(ModelContainerResult result)
    {
        store = std::move(result);
        ASSERT_TRUE(store.isOpen());
        context = &store.container->mainContext();
        note = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Stored title")));
        ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("stored words"))).has_value());
        note->setUpdatedAt(past);
        ASSERT_TRUE(context->save());
    }

    NoteEditSession& open()
    {
        auto fake = std::make_unique<test::FakeAutosaveTimer>();
        timer = fake.get();
        session = std::make_unique<NoteEditSession>(*note, *context, std::move(fake), [] { return later; });
        session->setBodySource([this] { return editor; });
        if (readOnWorkerFrom)
            session->setBackgroundReadBytes(*readOnWorkerFrom);
        QObject::connect(session.get(), &NoteEditSession::bodyReloaded, [this] { editor = session->editedBody(); });
        session->load();
        return *session;
    }

    void type(const QString& text)
    {
        editor.append(text, bodyAttributes(15));
        session->bodyEditedInEditor();
    }

    QString storedBody() const { return attributedText(*note)->string(); }

    // The same note in a store file, opened again so that its body is unread, as after a start.
    void openFromFile()
    {
        path = folder.filePath(QStringLiteral("store/default.store"));
        openStore(test::openFileStore(path));
        note = nullptr;
        store = {};
        store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        context = &store.container->mainContext();
        note = context->fetch<Note>().front();
    }

    test::TemporaryFolder folder;
    QString path;
    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* note = nullptr;
    std::unique_ptr<NoteEditSession> session;
    test::FakeAutosaveTimer* timer = nullptr;
    AttributedText editor;
    // Bodies stored in more bytes are read on a worker (the session's own limit when none).
    std::optional<qsizetype> readOnWorkerFrom;
};

// The body read on a worker, as a large one is: from a store in memory (at hand, decoded on the
// worker) and from a store file (read there through a connection of its own).
enum class StoreKind { memory, file };

class NoteEditSessionWorkerReadTest : public NoteEditSessionTest, public testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override
    {
        NoteEditSessionTest::SetUp();
        if (GetParam() == StoreKind::file)
            openFromFile();
        readOnWorkerFrom = 0;
    }

    bool bodyArrives()
    {
        return test::processEventsUntil([this] { return !session->isBodyPending(); });
    }
};

TEST_F(NoteEditSessionTest, OneTypedCharacterIsWrittenAfterTheSecondWithoutUpdatedAtOrPassages)
{
    open();
    QSignalSpy saved(context, &ModelContext::didSave);
    type(QStringLiteral("!"));
    timer->advance(999);
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words"));
    EXPECT_EQ(saved.count(), 0);

    timer->advance(1);
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!"));
    EXPECT_EQ(storedBody(), QStringLiteral("stored words!"));
    EXPECT_EQ(note->title(), QStringLiteral("Stored title"));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(note->updatedAt(), past);
    EXPECT_TRUE(note->chunks().empty());
    EXPECT_FALSE(session->hasUnsavedEdits());
    EXPECT_TRUE(session->needsReindex());
}

TEST_F(NoteEditSessionTest, ABurstOfTypingIsWrittenOnceASecondAfterTheLastKey)
{
    open();
    int writes = 0;
    session->setBodyWriter([&writes](Note& target, const AttributedText& body) {
        ++writes;
        return storeAttributedText(target, body);
    });
    QSignalSpy saved(context, &ModelContext::didSave);
    // Five seconds of typing with pauses shorter than the autosave's wait.
    for (int key = 0; key < 10; ++key) {
        type(QStringLiteral("a"));
        timer->advance(500);
    }
    EXPECT_EQ(writes, 0);
    timer->advance(499);
    EXPECT_EQ(writes, 0);
    timer->advance(1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(saved.count(), 1);
    timer->advance(10'000);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored wordsaaaaaaaaaa"));
}

TEST_F(NoteEditSessionTest, AnEditOfTheTitleAloneEncodesNoBody)
{
    open();
    int writes = 0;
    session->setBodyWriter([&writes](Note& target, const AttributedText& body) {
        ++writes;
        return storeAttributedText(target, body);
    });
    session->setEditedTitle(QStringLiteral("New title"));
    timer->advance(1000);
    EXPECT_EQ(note->title(), QStringLiteral("New title"));
    EXPECT_EQ(writes, 0) << "the body was not edited";
    type(QStringLiteral("!"));
    session->setEditedTitle(QStringLiteral("Newer title"));
    timer->advance(1000);
    EXPECT_EQ(writes, 1);
    session->setEditedTitle(QStringLiteral("Newest title"));
    session->leave();
    EXPECT_EQ(writes, 1) << "written already";
    EXPECT_EQ(note->title(), QStringLiteral("Newest title"));
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!"));
}

TEST_F(NoteEditSessionTest, LeavingWritesAtOnceRenewsUpdatedAtAndPassagesAndNoAutosaveFollows)
{
    open();
    type(QStringLiteral(" and more. A second sentence."));
    session->leave();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words and more. A second sentence."));
    EXPECT_EQ(note->updatedAt(), later);
    ASSERT_FALSE(note->chunks().empty());
    EXPECT_TRUE(note->chunks().front()->text().contains(QStringLiteral("second sentence")));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(timer->isPending());
    EXPECT_FALSE(session->needsReindex());
}

TEST_F(NoteEditSessionTest, LeftForGoodItWritesOnceThenTakesNoEditAndFollowsTheNoteNoMore)
{
    open();
    int reloads = 0;
    QObject::connect(session.get(), &NoteEditSession::bodyReloaded, [&reloads] { ++reloads; });
    type(QStringLiteral(" and more."));
    session->leaveForGood();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words and more."));
    EXPECT_EQ(note->updatedAt(), later);

    // What still reaches the hidden pane's editor (a sheet's answer, a picture) is written nowhere.
    type(QStringLiteral(" Late."));
    session->setEditedTitle(QStringLiteral("Late title"));
    session->replaceBody(plain(QStringLiteral("replaced")));
    EXPECT_FALSE(session->hasUnsavedEdits());
    EXPECT_FALSE(timer->isPending());
    // Another pane's write of the note is no outside change for this one to show.
    ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("written elsewhere"))).has_value());
    EXPECT_EQ(reloads, 0);
    session.reset(); // the pane goes: it writes nothing more
    EXPECT_EQ(storedBody(), QStringLiteral("written elsewhere"));
    EXPECT_EQ(note->title(), std::optional<QString>(QStringLiteral("Stored title")));
}

// Every body counts as long here: its passages are cut on a worker when the note is left.
class NoteEditSessionPassagesOnWorkerTest : public NoteEditSessionTest {
protected:
    void SetUp() override
    {
        NoteEditSessionTest::SetUp();
        open();
        session->setBackgroundChunkingCharacters(0);
    }

    bool passagesHold(const QString& words)
    {
        return test::processEventsUntil([this, words] {
            return !note->chunks().empty() && note->chunks().back()->text().contains(words);
        });
    }
};

TEST_F(NoteEditSessionPassagesOnWorkerTest, LeavingWritesAtOnceAndThePassagesFollowFromAWorker)
{
    type(QStringLiteral(" and more. A second sentence."));
    session->leave();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words and more. A second sentence."));
    EXPECT_EQ(note->updatedAt(), later);
    EXPECT_TRUE(note->chunks().empty()) << "not cut on this thread";
    ASSERT_TRUE(passagesHold(QStringLiteral("second sentence")));
    EXPECT_FALSE(context->hasChanges()) << "the new passages are saved";
    EXPECT_FALSE(session->needsReindex());
}

TEST_F(NoteEditSessionPassagesOnWorkerTest, PassagesOfATextReplacedMeanwhileAreCutAgainFromTheNewText)
{
    type(QStringLiteral(" and more."));
    session->leave();
    // Another writer rewrites the body before the worker's passages are back.
    ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("Rewritten elsewhere."))).has_value());
    ASSERT_TRUE(passagesHold(QStringLiteral("Rewritten elsewhere.")));
    for (const Chunk* chunk : note->chunks())
        EXPECT_FALSE(chunk->text().contains(QStringLiteral("and more"))) << qPrintable(chunk->text());
}

TEST_F(NoteEditSessionPassagesOnWorkerTest, PassagesArriveAfterThePaneIsGoneAndNotForANoteDeleted)
{
    type(QStringLiteral(" kept."));
    session->leave();
    session.reset(); // the pane moved on to another note
    ASSERT_TRUE(passagesHold(QStringLiteral("kept.")));

    open();
    session->setBackgroundChunkingCharacters(0);
    type(QStringLiteral(" Gone."));
    session->leave();
    session.reset();
    context->deleteRecord(note);
    note = nullptr;
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (const Chunk* chunk : context->fetch<Chunk>())
        EXPECT_FALSE(chunk->text().contains(QStringLiteral("Gone."))) << qPrintable(chunk->text());
}

TEST_F(NoteEditSessionPassagesOnWorkerTest, QuittingCutsThePassagesAtOnce)
{
    type(QStringLiteral(" At the end."));
    session->leaveAtQuit();
    ASSERT_FALSE(note->chunks().empty());
    EXPECT_TRUE(note->chunks().back()->text().contains(QStringLiteral("At the end.")));
    EXPECT_FALSE(context->hasChanges());
}

// A quit cut short while the passages are cut (killed at the session's end) must not lose what
// was typed: the body is saved first, on its own.
TEST_F(NoteEditSessionPassagesOnWorkerTest, QuittingSavesTheLastEditBeforeCuttingThePassages)
{
    type(QStringLiteral(" Typed last."));
    struct Saved {
        QString body;
        bool passagesHoldIt = false;
    };
    std::vector<Saved> saves;
    QObject::connect(context, &ModelContext::didSave, session.get(), [this, &saves] {
        const bool holdIt = !note->chunks().empty() && note->chunks().back()->text().contains(QStringLiteral("Typed last."));
        saves.push_back(Saved{note->bodyText(), holdIt});
    });
    session->leaveAtQuit();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.front().body, QStringLiteral("stored words Typed last."));
    EXPECT_FALSE(saves.front().passagesHoldIt) << "the body is not kept waiting for its passages";
    EXPECT_TRUE(saves.back().passagesHoldIt);
    EXPECT_FALSE(context->hasChanges());
}

// The app quits a moment after the note was left: the passages being cut on a worker are taken
// by the quit, never lost with the worker's result.
TEST_F(NoteEditSessionPassagesOnWorkerTest, QuittingRightAfterLeavingTakesTheCutStillOnItsWay)
{
    type(QStringLiteral(" Typed just before quitting."));
    session->leave();
    session->leaveAtQuit(); // before the worker's passages are back
    ASSERT_FALSE(note->chunks().empty());
    EXPECT_TRUE(note->chunks().back()->text().contains(QStringLiteral("just before quitting")));
    EXPECT_FALSE(context->hasChanges()) << "saved by the quit";

    // The worker's late result changes nothing.
    const std::vector<Chunk*> taken = note->chunks();
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(note->chunks(), taken);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(NoteEditSessionPassagesOnWorkerTest, AQuitAfterThePaneWentTakesTheCutStillOnItsWay)
{
    type(QStringLiteral(" Left, then quit."));
    session->leave();
    session.reset(); // the pane moved on; the quit comes before the worker's passages
    EXPECT_TRUE(renewPassagesInFlightNow(*context));
    ASSERT_FALSE(note->chunks().empty());
    EXPECT_TRUE(note->chunks().back()->text().contains(QStringLiteral("then quit.")));
    EXPECT_FALSE(renewPassagesInFlightNow(*context)) << "nothing is left on its way";
}

// The autosave takes the body as a snapshot, as the pane's editor gives it, and a worker puts it
// together and encodes it.
class NoteEditSessionBackgroundWriteTest : public NoteEditSessionTest {
protected:
    void SetUp() override
    {
        NoteEditSessionTest::SetUp();
        open();
        session->setBodySnapshotSource([this] {
            ++snapshots;
            return BodySnapshot(editor);
        });
    }

    bool writeEnds()
    {
        return test::processEventsUntil([this] { return !session->isBackgroundWritePending(); });
    }

    int snapshots = 0;
};

TEST_F(NoteEditSessionBackgroundWriteTest, TheAutosaveWritesTheBodyOnceTheWorkerHasEncodedIt)
{
    QSignalSpy saved(context, &ModelContext::didSave);
    type(QStringLiteral("!"));
    timer->advance(1000);
    EXPECT_EQ(snapshots, 1);
    EXPECT_TRUE(session->isBackgroundWritePending());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words")) << "not before the worker is done";
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!"));
    EXPECT_EQ(storedBody(), QStringLiteral("stored words!"));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(session->hasUnsavedEdits());
    EXPECT_TRUE(session->needsReindex());
    EXPECT_EQ(note->updatedAt(), past);
}

// The worker that writes the body also finds the notes it links to, so that whoever shows them
// (the pane's inspector, rebuilt whenever the note changes) need not read a large body again;
// what it found stands only until the body changes.
TEST_F(NoteEditSessionBackgroundWriteTest, TheWorkerFindsTheBodysLinksForAsLongAsTheBodyStaysAsWritten)
{
    EXPECT_FALSE(session->knownLinkedNoteIDs()) << "nothing found before a write";
    Note target(QStringLiteral("Target"));
    const std::optional<AttributedText> link = noteLink(target, TextFont::system(15));
    ASSERT_TRUE(link);
    editor.append(*link);
    session->bodyEditedInEditor();
    timer->advance(1000);
    ASSERT_TRUE(writeEnds());
    ASSERT_TRUE(session->knownLinkedNoteIDs());
    EXPECT_EQ(*session->knownLinkedNoteIDs(), QStringList{target.id()});

    type(QStringLiteral(" and more"));
    EXPECT_FALSE(session->knownLinkedNoteIDs()) << "an edit since the write";
    timer->advance(1000);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(session->knownLinkedNoteIDs().value_or(QStringList()), QStringList{target.id()});
}

// A body whose autosave took long (its encoding, the store's write) is autosaved that much sooner
// after the next last key, so that it reaches the file about as soon as a small one does; never
// sooner than a pause in typing.
TEST_F(NoteEditSessionBackgroundWriteTest, TheNextAutosaveComesSoonerByTheTimeTheLastOneTook)
{
    struct Case {
        int took;
        int delay;
    };
    const Case cases[] = {
        { 0, 1000 },
        { 300, 700 },
        { 5000, NoteEditSession::shortestAutosaveDelayMilliseconds },
        { 10, 990 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.took);
        type(QStringLiteral("a"));
        timer->advance(session->autosaveDelay());
        ASSERT_TRUE(session->isBackgroundWritePending());
        timer->advance(c.took);
        ASSERT_TRUE(writeEnds());
        EXPECT_FALSE(session->hasUnsavedEdits());
        EXPECT_EQ(session->autosaveDelay(), c.delay);

        type(QStringLiteral("b"));
        timer->advance(c.delay - 1);
        EXPECT_FALSE(session->isBackgroundWritePending()) << "not before the delay is over";
        timer->advance(1);
        EXPECT_TRUE(session->isBackgroundWritePending());
        ASSERT_TRUE(writeEnds());
        EXPECT_TRUE(storedBody().endsWith(QStringLiteral("ab")));
    }
}

TEST_F(NoteEditSessionBackgroundWriteTest, KeysTypedWhileTheWorkerEncodesStayPendingForTheNextAutosave)
{
    type(QStringLiteral("!"));
    timer->advance(1000);
    type(QStringLiteral("?"));
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!"));
    EXPECT_TRUE(session->hasUnsavedEdits());
    EXPECT_TRUE(timer->isPending());
    timer->advance(1000);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!?"));
    EXPECT_FALSE(session->hasUnsavedEdits());
}

TEST_F(NoteEditSessionBackgroundWriteTest, WhatComesAfterTheSnapshotIsNeverWrittenOverByIt)
{
    // Left while the worker encodes: written at once, and the older body arriving later is dropped.
    type(QStringLiteral("!"));
    timer->advance(1000);
    type(QStringLiteral("?"));
    session->leave();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!?"));
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!?"));
    EXPECT_FALSE(session->hasUnsavedEdits());

    // Another writer adds to the body while the worker encodes: both texts are kept.
    type(QStringLiteral(" mine"));
    timer->advance(1000);
    ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("stored words!? and theirs"))).has_value());
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!? and theirs"));
    EXPECT_TRUE(session->hasUnsavedEdits());
    timer->advance(1000);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!? mine\n and theirs"));
    EXPECT_FALSE(session->hasUnsavedEdits());
}

// The same in a store file whose every save of changed records counts as large: the store's write
// goes to its worker too, which a thread of the test runs once the test lets it.
class NoteEditSessionStoreWorkerTest : public NoteEditSessionBackgroundWriteTest {
protected:
    void SetUp() override
    {
        NoteEditSessionTest::SetUp();
        openFromFile();
        open();
        session->setBodySnapshotSource([this] { return BodySnapshot(editor); });
        context->setBackgroundWriteBytes(0);
        writes = std::make_unique<test::GatedBackgroundWrites>(*context);
    }

    void TearDown() override { writes.reset(); }

    // The autosave of `typed`, its store write held on the worker.
    void autosaveHeldOnTheWorker(const QString& typed)
    {
        type(typed);
        timer->advance(1000);
        ASSERT_TRUE(writeEnds());
        ASSERT_TRUE(context->isWritingInBackground());
        ASSERT_TRUE(writes->gate.waitForArrival());
    }

    // The body in the file, as the next start reads it.
    QString bodyInTheFile() const
    {
        auto reopened = test::openFileStore(path);
        const auto notes = reopened.isOpen() ? reopened.container->mainContext().fetch<Note>() : std::vector<Note*> {};
        return notes.size() == 1 ? attributedText(*notes.front())->string() : QStringLiteral("(unreadable)");
    }

    std::unique_ptr<test::GatedBackgroundWrites> writes;
};

TEST_F(NoteEditSessionStoreWorkerTest, LeavingWhileTheAutosaveIsOnTheWorkerWritesEverythingAfterIt)
{
    autosaveHeldOnTheWorker(QStringLiteral("!"));
    EXPECT_EQ(bodyInTheFile(), QStringLiteral("stored words")) << "not before the worker's commit";
    type(QStringLiteral("?"));
    session->leave();
    EXPECT_TRUE(context->hasChanges()) << "the leaving's save waits for the write on the worker";
    writes->gate.open();
    ASSERT_TRUE(test::processEventsUntil([this] { return !context->hasChanges() && !context->isWritingInBackground(); }));
    EXPECT_EQ(bodyInTheFile(), QStringLiteral("stored words!?"));
    EXPECT_EQ(note->updatedAt(), later);
    EXPECT_FALSE(note->chunks().empty());
    EXPECT_FALSE(session->notice().has_value());
}

TEST_F(NoteEditSessionStoreWorkerTest, QuittingWhileTheAutosaveIsOnTheWorkerLosesNothing)
{
    autosaveHeldOnTheWorker(QStringLiteral("!"));
    type(QStringLiteral("?"));
    writes->gate.open();
    session->leaveAtQuit();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(context->isWritingInBackground());
    EXPECT_EQ(bodyInTheFile(), QStringLiteral("stored words!?"));
}

TEST_F(NoteEditSessionStoreWorkerTest, AWriteTheStoreRefusesShowsTheNoticeOfASaveMadeHere)
{
    // Another program holds the store's write lock; impatient, so the test does not sit out the
    // busy timeout.
    StoreTestAccess::setBusyTimeout(*context, 0);
    auto other = test::openRawConnection(path);
    ASSERT_TRUE(other->executeScript(QStringLiteral("BEGIN IMMEDIATE")));
    autosaveHeldOnTheWorker(QStringLiteral("!"));
    writes->gate.open();
    ASSERT_TRUE(test::processEventsUntil([this] { return !context->isWritingInBackground(); }));
    EXPECT_EQ(session->notice(), saveFailureSentence(StoreFailure::busy));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!"));

    ASSERT_TRUE(other->executeScript(QStringLiteral("ROLLBACK")));
    session->leave();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(session->notice().has_value());
    EXPECT_EQ(bodyInTheFile(), QStringLiteral("stored words!"));
}

TEST_F(NoteEditSessionTest, AnAutosavedNoteIsReindexedWhenTheAppGoesInactiveLater)
{
    open();
    type(QStringLiteral("!"));
    timer->advance(1000);
    EXPECT_EQ(note->updatedAt(), past);
    // Nothing typed since; the app loses focus.
    session->leave();
    EXPECT_EQ(note->updatedAt(), later);
    EXPECT_FALSE(note->chunks().empty());
}

TEST_F(NoteEditSessionTest, OpeningAndLeavingWithoutTypingWritesNothing)
{
    open();
    QSignalSpy saved(context, &ModelContext::didSave);
    QSignalSpy changed(note, &Record::changed);
    session->leave();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(note->updatedAt(), past);
}

TEST_F(NoteEditSessionTest, TitleRules)
{
    open();
    QSignalSpy focusBody(session.get(), &NoteEditSession::focusBodyRequested);

    // Typed back to the stored text: no autosave.
    session->setEditedTitle(QStringLiteral("Stored title"));
    EXPECT_FALSE(timer->isPending());
    EXPECT_FALSE(session->hasUnsavedEdits());

    // Two pasted lines join without a space; the caret goes to the body.
    session->setEditedTitle(QStringLiteral("First line\nsecond line"));
    EXPECT_EQ(session->editedTitle(), QStringLiteral("First linesecond line"));
    EXPECT_EQ(focusBody.count(), 1);
    session->leave();
    EXPECT_EQ(note->title(), QStringLiteral("First linesecond line"));

    // Spaces only: no title at all.
    session->setEditedTitle(QStringLiteral("   "));
    session->leave();
    EXPECT_FALSE(note->title().has_value());
}

TEST_F(NoteEditSessionTest, AnOutsideChangeReloadsWhenNothingIsPending)
{
    open();
    QSignalSpy reloaded(session.get(), &NoteEditSession::bodyReloaded);
    ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("synced words"))).has_value());
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(editor.string(), QStringLiteral("synced words"));
    EXPECT_FALSE(session->hasUnsavedEdits());
    // Its own write is no outside change.
    type(QStringLiteral("!"));
    timer->advance(1000);
    EXPECT_EQ(reloaded.count(), 1);
}

TEST_F(NoteEditSessionTest, AnOutsideChangeWithUnsavedEditsKeepsBothTexts)
{
    struct Case {
        const char* name;
        QString outside;
        QString expected;
    };
    const Case cases[] = {
        // "Add to Note" appends to the stored body: only its addition joins the edited text.
        {"appended", QStringLiteral("stored words\n\nfrom the desktop"),
         QStringLiteral("stored words typed here\n\nfrom the desktop")},
        // Another window rewrote the body: its whole text is kept below the edited one.
        {"rewritten", QStringLiteral("a different text"), QStringLiteral("stored words typed here\na different text")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("stored words"))).has_value());
        open();
        type(QStringLiteral(" typed here"));
        ASSERT_FALSE(storeAttributedText(*note, plain(c.outside)).has_value());
        EXPECT_EQ(editor.string(), c.expected);
        EXPECT_TRUE(session->hasUnsavedEdits());
        timer->advance(1000);
        EXPECT_EQ(note->bodyText(), c.expected);
        session->leave();
    }
}

TEST_F(NoteEditSessionTest, AnOutsideChangeOfABodyWithoutRichTextIsOneToo)
{
    // A note as a quick note or the desktop's Create Note makes it: its plain text is its body.
    note->setRichTextData(std::nullopt);
    note->setBodyText(QStringLiteral("Call the plumber"));
    ASSERT_TRUE(context->save());
    for (const bool typedFirst : {false, true}) {
        SCOPED_TRACE(typedFirst ? "typed first" : "nothing pending");
        note->setRichTextData(std::nullopt);
        note->setBodyText(QStringLiteral("Call the plumber"));
        open();
        QSignalSpy reloaded(session.get(), &NoteEditSession::bodyReloaded);
        if (typedFirst)
            type(QStringLiteral(" soon"));
        // "Add to Note" continues a plain body in plain text: bodyText alone changes.
        note->setBodyText(QStringLiteral("Call the plumber\nAsk about the boiler"));
        EXPECT_EQ(reloaded.count(), 1);
        EXPECT_EQ(editor.string(), typedFirst ? QStringLiteral("Call the plumber soon\nAsk about the boiler")
                                              : QStringLiteral("Call the plumber\nAsk about the boiler"));
        EXPECT_EQ(session->hasUnsavedEdits(), typedFirst);
        if (!typedFirst) {
            // A rich write's plain text follows its rich text in a change of its own: one reload
            // for both.
            ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("Call the plumber\nAsk about the boiler!")))
                             .has_value());
            EXPECT_EQ(reloaded.count(), 2);
            EXPECT_EQ(editor.string(), QStringLiteral("Call the plumber\nAsk about the boiler!"));
        }
        const QString shown = editor.string();
        session->leave();
        EXPECT_EQ(note->bodyText(), shown);
    }
}

TEST_F(NoteEditSessionTest, TypingThenDeletingWithinTheSecondKeepsTheTextInTheDeletedNote)
{
    open();
    type(QStringLiteral(" last words"));
    // The note goes to Deleted Notes before the autosave's second is up (the pane's Delete
    // commits first; the menu's Delete reaches the note directly).
    note->softDelete();
    ASSERT_TRUE(context->save());
    EXPECT_TRUE(note->isSoftDeleted());
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words last words"));
    EXPECT_FALSE(timer->isPending());
    // Undo brings it back with the text.
    note->restore();
    EXPECT_EQ(storedBody(), QStringLiteral("stored words last words"));
    session->leave();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words last words"));
}

TEST_F(NoteEditSessionTest, ANoteInDeletedNotesTakesNoEdits)
{
    note->softDelete();
    ASSERT_TRUE(context->save());
    open();
    EXPECT_FALSE(session->canEdit());
    type(QStringLiteral("!"));
    EXPECT_FALSE(timer->isPending());
    session->leave();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words"));
    EXPECT_EQ(note->updatedAt(), past);
}

TEST_F(NoteEditSessionTest, ABodyThatCannotBeWrittenStaysInTheEditorAndSaysWhy)
{
    open();
    QSignalSpy notices(session.get(), &NoteEditSession::noticeChanged);
    // More images than a body may hold.
    TextAttributes image = bodyAttributes(15);
    image.attachment = TextAttachment{QStringLiteral("image.png"), QByteArray("x"), 10, 10};
    type(QStringLiteral(" new words "));
    for (int i = 0; i <= RtfLimits::maxAttachments; ++i)
        editor.append(QString(QChar(0xFFFC)), image);
    session->bodyEditedInEditor();
    timer->advance(1000);

    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words"));
    ASSERT_TRUE(session->notice().has_value());
    EXPECT_EQ(*session->notice(), message(NoteBodyError::tooLarge));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_TRUE(session->hasUnsavedEdits());
    EXPECT_TRUE(editor.string().startsWith(QStringLiteral("stored words new words ")));
    // A text size change does not replace the unwritten text by the stored one.
    session->noteTextSizeChanged();
    EXPECT_TRUE(editor.string().startsWith(QStringLiteral("stored words new words ")));

    // Once the images go, the text is written and the notice goes.
    editor = plain(QStringLiteral("stored words new words"));
    session->bodyEditedInEditor();
    timer->advance(1000);
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words new words"));
    EXPECT_FALSE(session->notice().has_value());
}

TEST(NoteEditSessionSaving, ARefusedSaveShowsOneNoticeKeepsTheTextAndClearsOnceWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("store.sqlite"));
    ModelContainerResult store = test::openFileStore(path);
    ASSERT_TRUE(store.isOpen());
    ModelContext& context = store.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("stored words")));
    ASSERT_TRUE(context.save());

    auto fake = std::make_unique<test::FakeAutosaveTimer>();
    test::FakeAutosaveTimer* timer = fake.get();
    NoteEditSession session(*note, context, std::move(fake), [] { return later; });
    session.load();
    QSignalSpy notices(&session, &NoteEditSession::noticeChanged);

    // The disk is full: no page may be added to the file.
    auto& db = StoreTestAccess::connection(context);
    qint64 pages = 0;
    ASSERT_TRUE(db.query(QStringLiteral("PRAGMA page_count"), {}, [&pages](const SqliteRow& row) {
        pages = row.integer(0);
        return false;
    }));
    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));

    const QString typed = QStringLiteral("stored words ") + QString(20'000, u'w');
    session.replaceBody(plain(typed));
    timer->advance(1000);
    ASSERT_TRUE(session.notice().has_value());
    EXPECT_FALSE(session.notice()->isEmpty());
    EXPECT_EQ(note->bodyText(), typed);
    EXPECT_TRUE(context.hasChanges());
    session.replaceBody(plain(typed + u'!'));
    timer->advance(1000);
    EXPECT_EQ(notices.count(), 1);

    ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    session.leave();
    EXPECT_FALSE(session.notice().has_value());
    EXPECT_EQ(notices.count(), 2);
    EXPECT_FALSE(context.hasChanges());

    // What the file holds after a restart.
    store = {};
    ModelContainerResult reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    const auto notes = reopened.container->mainContext().fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front()->bodyText(), typed + u'!');
}

TEST_F(NoteEditSessionTest, AChangedTextSizeWritesThePendingTextThenShowsItRescaled)
{
    open();
    type(QStringLiteral("!"));
    Settings::shared().setMacNoteTextSize(20);
    session->noteTextSizeChanged();
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words!"));
    ASSERT_TRUE(editor.runs().front().attributes->font.has_value());
    EXPECT_EQ(editor.runs().front().attributes->font->pointSize, 20.0);
    Settings::shared().remove(QString(SettingsKey::macNoteTextSize));
}

TEST_F(NoteEditSessionTest, ANoteWithOnlyPlainTextGetsRichTextAtItsFirstCommit)
{
    Note* plainNote = context->insert(std::make_unique<Note>(QStringLiteral("plain body")));
    ASSERT_TRUE(context->save());
    note = plainNote;
    open();
    EXPECT_EQ(editor.string(), QStringLiteral("plain body"));
    EXPECT_EQ(editor.runs().front().attributes->font, TextFont::system(15));
    type(QStringLiteral("!"));
    session->leave();
    ASSERT_TRUE(note->richTextData().has_value());
    EXPECT_EQ(storedBody(), QStringLiteral("plain body!"));
}

} // namespace
} // namespace pellora

namespace pellora {
namespace {

TEST_P(NoteEditSessionWorkerReadTest, TheTitleIsThereAtOnceAndTheBodyWhenItsReadEnds)
{
    QSignalSpy saved(context, &ModelContext::didSave);
    open();
    EXPECT_EQ(session->editedTitle(), QStringLiteral("Stored title"));
    EXPECT_TRUE(session->isBodyPending());
    EXPECT_TRUE(session->editedBody().isEmpty());
    ASSERT_TRUE(bodyArrives());
    EXPECT_EQ(editor.string(), QStringLiteral("stored words"));
    EXPECT_EQ(session->editedBody().string(), QStringLiteral("stored words"));
    // Arriving is no edit.
    EXPECT_FALSE(session->hasUnsavedEdits());
    EXPECT_FALSE(session->isAutosavePending());
    session->leave();
    EXPECT_EQ(saved.count(), 0);
}

TEST_P(NoteEditSessionWorkerReadTest, WhatIsDoneBeforeTheBodyArrivesNeverReplacesTheStoredBody)
{
    open();
    ASSERT_TRUE(session->isBodyPending());
    // The editor is empty meanwhile: none of this is an edit of the note's body.
    session->replaceBody(plain(QStringLiteral("an action on the empty editor")));
    type(QStringLiteral("typed into nothing"));
    EXPECT_FALSE(session->hasUnsavedEdits());
    // A title typed meanwhile is written, and the stored body with it stays as it was.
    session->setEditedTitle(QStringLiteral("New title"));
    session->commitEdits(true);
    EXPECT_EQ(note->title(), QStringLiteral("New title"));
    EXPECT_EQ(storedBody(), QStringLiteral("stored words"));
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words"));
    ASSERT_TRUE(bodyArrives());
    EXPECT_EQ(editor.string(), QStringLiteral("stored words"));
    EXPECT_EQ(session->editedTitle(), QStringLiteral("New title"));
    // Typing after it arrives is an edit as ever.
    type(QStringLiteral("!"));
    timer->advance(1000);
    EXPECT_EQ(storedBody(), QStringLiteral("stored words!"));
}

TEST_P(NoteEditSessionWorkerReadTest, AReadOverTakenByAnOutsideChangeIsDropped)
{
    open();
    QStringList shown;
    QObject::connect(session.get(), &NoteEditSession::bodyReloaded, [this, &shown] {
        if (!session->isBodyPending())
            shown.append(session->editedBody().string());
    });
    // Another writer changes the body while the first read is under way.
    ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("synced words"))).has_value());
    ASSERT_TRUE(session->isBodyPending());
    ASSERT_TRUE(bodyArrives());
    // Let the first read's late result come too: it must change nothing.
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{QStringLiteral("synced words")});
    EXPECT_EQ(session->editedBody().string(), QStringLiteral("synced words"));
    EXPECT_FALSE(session->hasUnsavedEdits());
}

TEST_P(NoteEditSessionWorkerReadTest, ASessionEndedWhileItsBodyIsReadIsNeverCalled)
{
    open();
    ASSERT_TRUE(session->isBodyPending());
    session.reset();
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QCoreApplication::processEvents();
    EXPECT_EQ(storedBody(), QStringLiteral("stored words"));
}

TEST_P(NoteEditSessionWorkerReadTest, ANoteOpenedAgainTakesItsDecodedBodyFromTheCacheUntilItsBytesChange)
{
    DecodedBodyCache& cache = DecodedBodyCache::shared();
    cache.clear();
    struct ClearedAfter {
        ~ClearedAfter() { DecodedBodyCache::shared().clear(); }
    } clearedAfter; // a stand-in body left behind would show in the tests after this one
    open();
    ASSERT_TRUE(bodyArrives());
    const std::optional<QByteArray> stored = note->richTextData();
    ASSERT_TRUE(stored.has_value());
    const std::optional<AttributedText> kept = cache.find(*stored, currentNoteTextSize());
    ASSERT_TRUE(kept.has_value()) << "a body decoded on the worker is kept";
    EXPECT_EQ(*kept, session->editedBody());
    EXPECT_FALSE(cache.find(*stored, currentNoteTextSize() + 2).has_value()) << "another text size decodes anew";
    session.reset();

    // Opened again: what the cache holds for these bytes is shown, not a new decoding of them
    // (a stand-in body shows which one was taken).
    cache.keep(*stored, currentNoteTextSize(), plain(QStringLiteral("kept for these bytes")));
    open();
    ASSERT_TRUE(bodyArrives());
    EXPECT_EQ(editor.string(), QStringLiteral("kept for these bytes"));
    session.reset();

    // Other bytes (an edit saved, another writer) are decoded.
    ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("synced words"))).has_value());
    ASSERT_TRUE(context->save());
    open();
    ASSERT_TRUE(bodyArrives());
    EXPECT_EQ(editor.string(), QStringLiteral("synced words"));
}

INSTANTIATE_TEST_SUITE_P(Stores, NoteEditSessionWorkerReadTest, testing::Values(StoreKind::memory, StoreKind::file),
                         [](const testing::TestParamInfo<StoreKind>& described) {
                             return std::string(described.param == StoreKind::memory ? "InMemory" : "InAFile");
                         });

TEST_F(NoteEditSessionTest, ABodyThatCannotBeReadSaysSoAndIsNeverWrittenOver)
{
    openFromFile();
    readOnWorkerFrom = 0;
    // The file is moved away after opening: the worker's own connection finds no store there.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
    open();
    ASSERT_TRUE(test::processEventsUntil([this] { return session->isBodyUnreadable(); }));
    EXPECT_TRUE(session->isBodyPending());
    EXPECT_TRUE(editor.isEmpty());
    ASSERT_TRUE(session->notice().has_value());
    EXPECT_TRUE(session->notice()->contains(QStringLiteral("couldn’t be read")));

    type(QStringLiteral("typed into nothing"));
    session->replaceBody(plain(QStringLiteral("an action on the empty editor")));
    session->setEditedTitle(QStringLiteral("New title"));
    session->commitEdits(true);
    EXPECT_EQ(note->title(), QStringLiteral("New title"));
    EXPECT_EQ(storedBody(), QStringLiteral("stored words"));
    EXPECT_EQ(note->bodyText(), QStringLiteral("stored words"));
    // Writing the title does not make the notice go: the body is still not there.
    EXPECT_TRUE(session->notice().has_value());
}

TEST_F(NoteEditSessionTest, ASmallBodyIsReadAtOnce)
{
    open();
    EXPECT_FALSE(session->isBodyPending());
    EXPECT_EQ(editor.string(), QStringLiteral("stored words"));
}

} // namespace
} // namespace pellora
