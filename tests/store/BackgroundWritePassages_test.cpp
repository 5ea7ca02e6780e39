// A long note's passages cut anew (thousands of rows added and removed) are written on the
// store's worker, as its body is, whoever saves them (the pane, the context's own autosave): the
// context's own connection takes no part, and what changes meanwhile is written next.
#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/ChunkingService.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

namespace pellora {
namespace {

// Prose over the size from which a save goes to the worker: a few hundred passages.
QString longBody(const QString& word)
{
    QString text;
    while (text.size() < ModelContext::defaultBackgroundWriteBytes + 1024)
        text += word + QStringLiteral(" and another sentence about it. ");
    return text;
}

QStringList passageTexts(const Note& note)
{
    QStringList texts;
    for (const Chunk* chunk : note.chunks())
        texts << chunk->text();
    return texts;
}

QStringList expectedPassages(const QString& body)
{
    QStringList texts;
    for (const auto& passage : ChunkingService::notePassages(body))
        texts << passage.text;
    return texts;
}

// A stored note with a long body and its passages; the writes handed to the worker are held
// until the test runs them, and the context's own connection refuses to write meanwhile, so a
// save made through it would fail.
class BackgroundWritePassagesTest : public test::FileStoreTest {
protected:
    void SetUp() override
    {
        FileStoreTest::SetUp();
        note = context().insert(std::make_unique<Note>(longBody(QStringLiteral("garden")), QStringLiteral("Long")));
        ChunkingService::rechunk(*note, context());
        ASSERT_TRUE(context().save());
        StoreTestAccess::startBackgroundWrites(context(), [this](std::function<void()> job) { held.push_back(std::move(job)); });
    }

    // The body changed and saved, then its passages cut anew, unsaved.
    void renewPassages(const QString& word)
    {
        note->setBodyText(longBody(word));
        ASSERT_TRUE(context().save());
        ChunkingService::rechunk(*note, context());
        test::setRefusingWrites(context(), true);
    }

    void runHeldWrite()
    {
        ASSERT_EQ(held.size(), 1u);
        auto job = std::move(held.front());
        held.clear();
        job();
    }

    // The note's passages as a new start of the app reads them.
    QStringList reopenedPassages()
    {
        test::setRefusingWrites(context(), false);
        note = nullptr;
        reopen();
        const auto notes = context().fetch<Note>([](const Note& found) { return found.title() == QStringLiteral("Long"); });
        return notes.size() == 1 ? passageTexts(*notes.front()) : QStringList();
    }

    Note* note = nullptr;
    std::vector<std::function<void()>> held;
};

// Who saves the renewed passages.
struct Saver {
    const char* name;
    bool autosave; // the context's own, else the pane's save once the passages are back
};

void PrintTo(const Saver& saver, std::ostream* os)
{
    *os << saver.name;
}

const Saver savers[] = { { "TheNotePane", false }, { "TheContextsAutosave", true } };

class PassagesSavedOnTheWorkerTest : public BackgroundWritePassagesTest, public testing::WithParamInterface<Saver> { };

TEST_P(PassagesSavedOnTheWorkerTest, ReachTheFileThroughTheWorkersConnection)
{
    auto& ctx = context();
    bool reported = false;
    if (GetParam().autosave) {
        QObject::connect(&ctx, &ModelContext::didSave, &ctx, [&reported] { reported = true; });
        ctx.setAutosaveDelay(1);
    }
    renewPassages(QStringLiteral("orchard"));
    const QStringList renewed = passageTexts(*note);
    ASSERT_EQ(renewed, expectedPassages(note->bodyText()));
    reported = false;
    if (GetParam().autosave)
        ASSERT_TRUE(test::processEventsUntil([&ctx] { return ctx.isWritingInBackground(); }));
    else
        ctx.saveInBackground([&reported](bool saved, const StoreError&) { reported = saved; });

    EXPECT_TRUE(ctx.isWritingInBackground());
    EXPECT_TRUE(ctx.hasChanges()) << "pending until the commit";
    runHeldWrite();
    ASSERT_TRUE(test::processEventsUntil([&reported] { return reported; }));
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(ctx.saveFailure().has_value());
    EXPECT_EQ(ctx.fetchCount<Chunk>(), renewed.size()) << "the old passages left the context";
    EXPECT_EQ(reopenedPassages(), renewed);
}

INSTANTIATE_TEST_SUITE_P(Savers, PassagesSavedOnTheWorkerTest, testing::ValuesIn(savers),
                         [](const testing::TestParamInfo<Saver>& param) { return std::string(param.param.name); });

// What happens to the new passages while their write is on the worker.
struct PassagesMeanwhile {
    const char* name;
    std::function<void(ModelContext&, Note&)> change;
};

void PrintTo(const PassagesMeanwhile& change, std::ostream* os)
{
    *os << change.name;
}

const PassagesMeanwhile passagesMeanwhile[] = {
    // The note left again, its text changed again: the passages being written are replaced.
    { "CutAgain",
      [](ModelContext& context, Note& note) {
          note.setBodyText(longBody(QStringLiteral("meadow")));
          ChunkingService::rechunk(note, context);
      } },
    // A new passage moves to another note (its row, once written, is changed).
    { "OneMoved",
      [](ModelContext& context, Note& note) {
          Note* other = context.insert(std::make_unique<Note>(QStringLiteral("Other"), QStringLiteral("Other")));
          note.chunks().back()->setNote(other);
      } },
};

class PassagesChangedDuringWriteTest : public BackgroundWritePassagesTest,
                                       public testing::WithParamInterface<PassagesMeanwhile> { };

TEST_P(PassagesChangedDuringWriteTest, TheNewerStateIsWrittenNextAndNothingIsLost)
{
    auto& ctx = context();
    renewPassages(QStringLiteral("orchard"));
    bool reported = false;
    ctx.saveInBackground([&reported](bool saved, const StoreError&) { reported = saved; });
    GetParam().change(ctx, *note);
    const QStringList expected = passageTexts(*note);
    runHeldWrite();
    ASSERT_TRUE(test::processEventsUntil([&reported] { return reported; }));
    EXPECT_TRUE(ctx.hasChanges()) << "the change made meanwhile is still pending";

    test::setRefusingWrites(ctx, false);
    ASSERT_TRUE(ctx.save());
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_EQ(reopenedPassages(), expected);
    EXPECT_EQ(context().fetchCount<Chunk>(), expected.size() + (std::string(GetParam().name) == "OneMoved" ? 1 : 0))
        << "no passage row left behind";
}

INSTANTIATE_TEST_SUITE_P(Changes, PassagesChangedDuringWriteTest, testing::ValuesIn(passagesMeanwhile),
                         [](const testing::TestParamInfo<PassagesMeanwhile>& param) { return std::string(param.param.name); });

TEST_F(BackgroundWritePassagesTest, ARefusedWriteIsSavedHereWithTheNewPassagesWhole)
{
    auto& ctx = context();
    renewPassages(QStringLiteral("orchard"));
    const QStringList renewed = passageTexts(*note);
    test::setRefusingWrites(ctx, false);
    // Another program removed the note's row: every new passage's owner is missing at commit.
    auto other = test::openRawConnection(path);
    ASSERT_TRUE(other->execute(QStringLiteral("PRAGMA foreign_keys = OFF")));
    ASSERT_TRUE(other->execute(QStringLiteral("DELETE FROM Note WHERE pk = ?"), std::vector<SqlValue> { note->storeKey() }));
    other.reset();
    bool called = false;
    bool saved = true;
    ctx.saveInBackground([&](bool savedNow, const StoreError&) {
        called = true;
        saved = savedNow;
    });
    runHeldWrite();
    ASSERT_TRUE(test::processEventsUntil([&called] { return called; }));
    EXPECT_FALSE(saved) << "the ordinary save after the refusal says what it could not write";
    EXPECT_TRUE(note->hasUnwritableChange());
    EXPECT_TRUE(ctx.hasChanges());
    EXPECT_EQ(passageTexts(*note), renewed) << "kept in memory";
}

} // namespace
} // namespace pellora
