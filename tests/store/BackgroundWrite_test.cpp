// A large save of changed records written on the store's worker: the GUI thread hands over the
// values and goes on. Nothing is reported saved before the commit, a record changed meanwhile
// stays pending with its newer values, a refusal is handled as an ordinary save's, and a save
// asked for meanwhile (quit, the bus) takes the write's outcome first and loses nothing.
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace pellora {
namespace {

// Over the size from which a save of changed records goes to the worker.
QString largeText(char fill)
{
    return QString(ModelContext::defaultBackgroundWriteBytes + 1024, QLatin1Char(fill));
}

const QByteArray richText = QByteArray(64 * 1024, 'r');

// What a save handed to the worker reported, once it did.
struct Reported {
    bool called = false;
    bool saved = false;
    StoreError error;

    ModelContext::SaveDone into()
    {
        return [this](bool savedNow, const StoreError& errorNow) {
            called = true;
            saved = savedNow;
            error = errorNow;
        };
    }
};

// A stored note ("first", "Stored") whose body the test makes large; the writes handed to the
// worker are held until the test runs them.
class BackgroundWriteTest : public test::FileStoreTest {
protected:
    void SetUp() override
    {
        FileStoreTest::SetUp();
        note = context().insert(std::make_unique<Note>(QStringLiteral("first"), QStringLiteral("Stored")));
        ASSERT_TRUE(context().save());
        holdWrites();
    }

    void holdWrites()
    {
        StoreTestAccess::startBackgroundWrites(context(), [this](std::function<void()> job) { held.push_back(std::move(job)); });
    }

    // The one write handed to the worker, run here.
    void runHeldWrite()
    {
        ASSERT_EQ(held.size(), 1u);
        auto job = std::move(held.front());
        held.clear();
        job();
    }

    // A column of the note's row as another program reads the file now.
    QString stored(const char* column)
    {
        auto db = test::openRawConnection(path);
        QString value;
        const std::vector<SqlValue> key { note->storeKey() };
        EXPECT_TRUE(db->query(QStringLiteral("SELECT \"%1\" FROM Note WHERE pk = ?").arg(QLatin1String(column)), key,
                              [&value](const SqliteRow& row) {
                                  value = row.text(0);
                                  return false;
                              }));
        return value;
    }

    // The note as a new start of the app reads it.
    Note* reopened()
    {
        note = nullptr;
        reopen();
        const auto notes = context().fetch<Note>();
        return notes.size() == 1 ? notes.front() : nullptr;
    }

    void makeLargeChange()
    {
        note->setBodyText(largeText('a'));
        note->setRichTextData(richText);
    }

    Note* note = nullptr;
    std::vector<std::function<void()>> held;
};

TEST_F(BackgroundWriteTest, TheWriteReachesTheFileAndIsReportedOnlyOnceItIsThere)
{
    auto& ctx = context();
    makeLargeChange();
    QSignalSpy saved(&ctx, &ModelContext::didSave);
    Reported reported;
    ctx.saveInBackground(reported.into());

    EXPECT_TRUE(ctx.isWritingInBackground());
    EXPECT_TRUE(ctx.hasChanges()) << "pending until the commit";
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported.called);
    EXPECT_EQ(stored("bodyText"), QStringLiteral("first"));

    runHeldWrite();
    EXPECT_EQ(stored("bodyText"), largeText('a')) << "committed by the worker";
    EXPECT_EQ(saved.count(), 0) << "reported from the event loop, not by the worker";
    ASSERT_TRUE(test::processEventsUntil([&reported] { return reported.called; }));
    EXPECT_TRUE(reported.saved);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(ctx.isWritingInBackground());
    EXPECT_FALSE(ctx.saveFailure().has_value());

    Note* again = reopened();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->bodyText(), largeText('a'));
    EXPECT_EQ(again->richTextData(), richText);
    EXPECT_EQ(again->title(), QStringLiteral("Stored"));
}

TEST_F(BackgroundWriteTest, ASmallSaveIsMadeAtOnce)
{
    auto& ctx = context();
    const std::vector<std::pair<const char*, std::function<void()>>> saves {
        { "a small change", [this] { note->setTitle(QStringLiteral("Small")); } },
        { "a small new note beside a small change",
          [this, &ctx] {
              note->setTitle(QStringLiteral("Smaller"));
              ctx.insert(std::make_unique<Note>(QStringLiteral("new")));
          } },
    };
    for (const auto& [name, change] : saves) {
        SCOPED_TRACE(name);
        change();
        Reported reported;
        ctx.saveInBackground(reported.into());
        EXPECT_TRUE(reported.called) << "before saveInBackground returns";
        EXPECT_TRUE(reported.saved);
        EXPECT_TRUE(held.empty());
        EXPECT_FALSE(ctx.hasChanges());
    }
}

// What changes while the write is on the worker.
struct ChangeMeanwhile {
    const char* name;
    std::function<void(Note&)> change;
    std::function<void(const Note&)> expectNewer;
};

void PrintTo(const ChangeMeanwhile& change, std::ostream* os)
{
    *os << change.name;
}

const ChangeMeanwhile changesMeanwhile[] = {
    { "TheBodyAgain", [](Note& note) { note.setBodyText(largeText('b')); },
      [](const Note& note) { EXPECT_EQ(note.bodyText(), largeText('b')); } },
    { "AnotherProperty", [](Note& note) { note.setTitle(QStringLiteral("Newer")); },
      [](const Note& note) { EXPECT_EQ(note.title(), QStringLiteral("Newer")); } },
    { "TheRichTextAgain", [](Note& note) { note.setRichTextData(QByteArray("newer rich text")); },
      [](const Note& note) { EXPECT_EQ(note.richTextData(), QByteArray("newer rich text")); } },
};

class ChangedDuringBackgroundWriteTest : public BackgroundWriteTest, public testing::WithParamInterface<ChangeMeanwhile> {
protected:
    // The large change handed to the worker, the parameter's change made, then the commit taken.
    void writeWithAChangeMeanwhile()
    {
        makeLargeChange();
        Reported reported;
        context().saveInBackground(reported.into());
        GetParam().change(*note);
        runHeldWrite();
        ASSERT_TRUE(test::processEventsUntil([&reported] { return reported.called; }));
        EXPECT_TRUE(reported.saved);
        EXPECT_EQ(stored("bodyText"), largeText('a'));
        EXPECT_TRUE(context().hasChanges()) << "the newer change is still pending";
        GetParam().expectNewer(*note);
    }
};

TEST_P(ChangedDuringBackgroundWriteTest, TheNewerChangeStaysPendingAndIsWrittenNext)
{
    writeWithAChangeMeanwhile();
    ASSERT_TRUE(context().save());
    EXPECT_FALSE(context().hasChanges());
    Note* again = reopened();
    ASSERT_NE(again, nullptr);
    GetParam().expectNewer(*again);
}

TEST_P(ChangedDuringBackgroundWriteTest, ARollbackThenGoesBackToWhatWasWritten)
{
    writeWithAChangeMeanwhile();
    context().rollback();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(note->bodyText(), largeText('a'));
    EXPECT_EQ(note->title(), QStringLiteral("Stored"));
    EXPECT_EQ(note->richTextData(), richText);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedDuringBackgroundWriteTest, testing::ValuesIn(changesMeanwhile),
                         [](const testing::TestParamInfo<ChangeMeanwhile>& param) { return std::string(param.param.name); });

// What keeps the worker's write out of the file, and how the store is then brought back.
struct Refusal {
    const char* name;
    StoreFailure failure;
    // `other` may be given another program's connection, kept until the test ends.
    std::function<void(ModelContext&, const QString& path, std::unique_ptr<SqliteConnection>* other)> cause;
    std::function<bool(ModelContext&)> recover;
};

void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

class RefusedBackgroundWriteTest : public BackgroundWriteTest, public testing::WithParamInterface<Refusal> {
protected:
    std::unique_ptr<SqliteConnection> other;
};

const Refusal refusals[] = {
    { "StoreLockedByAnotherProgram", StoreFailure::busy,
      // Another program holds the store's write lock.
      [](ModelContext&, const QString& path, std::unique_ptr<SqliteConnection>* other) {
          *other = test::openRawConnection(path);
          ASSERT_TRUE((*other)->executeScript(QStringLiteral("BEGIN IMMEDIATE")));
      },
      [](ModelContext& context) { return context.save(); } },
    { "StoreFileRemoved", StoreFailure::replaced,
      [](ModelContext&, const QString& path, std::unique_ptr<SqliteConnection>*) { ASSERT_TRUE(QFile::remove(path)); },
      [](ModelContext& context) { return context.saveIntoFileNowAtPath(); } },
};

TEST_P(RefusedBackgroundWriteTest, KeepsEverythingPendingWithTheSentenceOfAnOrdinarySave)
{
    auto& ctx = context();
    // Impatient, so the test does not sit out the busy timeout.
    StoreTestAccess::setBusyTimeout(ctx, 0);
    makeLargeChange();
    QSignalSpy saved(&ctx, &ModelContext::didSave);
    QSignalSpy failed(&ctx, &ModelContext::saveFailed);
    Reported reported;
    ctx.saveInBackground(reported.into());
    GetParam().cause(ctx, path, &other);
    runHeldWrite();
    ASSERT_TRUE(test::processEventsUntil([&reported] { return reported.called; }));

    EXPECT_FALSE(reported.saved);
    EXPECT_EQ(reported.error.failure, GetParam().failure);
    EXPECT_EQ(reported.error.message, saveFailureSentence(GetParam().failure));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), reported.error.message);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(ctx.hasChanges());
    EXPECT_EQ(note->bodyText(), largeText('a'));
    EXPECT_EQ(note->richTextData(), richText);
    ASSERT_TRUE(ctx.saveFailure().has_value());

    // Said as a save made here says it, and the same once the cause is gone.
    StoreError again;
    EXPECT_FALSE(ctx.save(&again));
    EXPECT_EQ(again.message, reported.error.message);
    if (other) {
        ASSERT_TRUE(other->executeScript(QStringLiteral("ROLLBACK")));
    }
    ASSERT_TRUE(GetParam().recover(ctx));
    EXPECT_FALSE(ctx.hasChanges());
    Note* written = reopened();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->bodyText(), largeText('a'));
    EXPECT_EQ(written->richTextData(), richText);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedBackgroundWriteTest, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// A save asked for while the write is on the worker, which a real thread runs once the test lets it.
enum class SaveMeanwhile { save, quit };

class SaveDuringBackgroundWriteTest : public BackgroundWriteTest, public testing::WithParamInterface<SaveMeanwhile> {
protected:
    void SetUp() override
    {
        BackgroundWriteTest::SetUp();
        writes = std::make_unique<test::GatedBackgroundWrites>(context());
    }

    void TearDown() override { writes.reset(); }

    std::unique_ptr<test::GatedBackgroundWrites> writes;
};

TEST_P(SaveDuringBackgroundWriteTest, TakesTheWritesOutcomeFirstAndLosesNothing)
{
    auto& ctx = context();
    makeLargeChange();
    Reported reported;
    ctx.saveInBackground(reported.into());
    ASSERT_TRUE(ctx.isWritingInBackground());
    ASSERT_TRUE(writes->gate.waitForArrival());
    note->setTitle(QStringLiteral("Typed meanwhile"));
    writes->gate.open();

    switch (GetParam()) {
    case SaveMeanwhile::save:
        EXPECT_TRUE(ctx.save());
        EXPECT_TRUE(reported.called && reported.saved) << "the write's own caller has its outcome";
        EXPECT_FALSE(ctx.hasChanges());
        EXPECT_FALSE(ctx.isWritingInBackground());
        break;
    case SaveMeanwhile::quit:
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        EXPECT_TRUE(reported.called && reported.saved);
        EXPECT_FALSE(ctx.hasChanges());
        break;
    }

    Note* again = reopened();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->bodyText(), largeText('a'));
    EXPECT_EQ(again->richTextData(), richText);
    EXPECT_EQ(again->title(), QStringLiteral("Typed meanwhile"));
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveDuringBackgroundWriteTest,
                         testing::Values(SaveMeanwhile::save, SaveMeanwhile::quit),
                         [](const testing::TestParamInfo<SaveMeanwhile>& param) {
                             return std::string(param.param == SaveMeanwhile::save ? "ASave" : "TheAppQuitting");
                         });

TEST_F(BackgroundWriteTest, TheAutosaveWaitsForTheWriteAndThenWritesWhatCameAfter)
{
    auto& ctx = context();
    ctx.setAutosaveDelay(1);
    makeLargeChange();
    ctx.saveInBackground();
    note->setTitle(QStringLiteral("Typed meanwhile"));
    // The autosave comes due several times meanwhile; no save runs beside the worker's write.
    QTest::qWait(50);
    EXPECT_TRUE(ctx.isWritingInBackground());
    EXPECT_EQ(stored("title"), QStringLiteral("Stored"));

    runHeldWrite();
    // The title's row holds the large body too: its save goes to the worker as well.
    ASSERT_TRUE(test::processEventsUntil([this, &ctx] { return !held.empty() || !ctx.hasChanges(); }));
    if (!held.empty())
        runHeldWrite();
    ASSERT_TRUE(test::processEventsUntil([&ctx] { return !ctx.hasChanges(); }));
    EXPECT_EQ(stored("title"), QStringLiteral("Typed meanwhile"));
    EXPECT_EQ(stored("bodyText"), largeText('a'));
}

} // namespace
} // namespace pellora
