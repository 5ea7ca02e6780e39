/*
 * Checks the last save before quitting at two levels. The first tests drive saveBeforeQuitting
 * with scripted attempts: a failure goes to the asking callback, whose answer of true tries again
 * and of false ends the quit's save as not written. The later tests run the attempt that
 * saveAttemptFor builds over a real ModelContext, in memory or on a temporary file. At both levels
 * an empty optional means the attempt succeeded, and a QuitSaveFailure describes what went wrong.
 */
#include "app/FinalSave.h"

#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(FinalSave, AFailingSaveIsTriedAgainWhileTheUserAsks)
{
    int attempts = 0;
    QStringList asked;
    // Empty until the final callback runs, which keeps "not finished yet" apart from false, the
    // result of giving up.
    std::optional<bool> written;
    // Fails twice, then writes.
    const SaveAttempt attempt = [&attempts]() -> std::optional<QuitSaveFailure> {
        // Attempts 1 and 2 return a failure and attempt 3 returns nothing, so the user is asked
        // twice and the third try ends the loop with true.
        return ++attempts <= 2 ? std::optional<QuitSaveFailure>(QuitSaveFailure { QStringLiteral("The disk is full.") })
                               : std::nullopt;
    };
    saveBeforeQuitting(
        attempt,
        [&asked](const QuitSaveFailure& failure, std::function<void(bool)> answer) {
            asked << failure.message;
            // Answers before the asking callback has returned, so the next attempt may run nested
            // inside this call. The checks below need no event loop.
            answer(true);
        },
        [&written](bool result) { written = result; });
    EXPECT_EQ(written, true);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(asked, (QStringList {"The disk is full.", "The disk is full."}));
}

// The answer is stored instead of being called, as a dialog left open would do. Attempt 1 fails
// and leaves an answer pending; true runs attempt 2, which fails and leaves a new one; false then
// reports not written, and the count stays at 2.
TEST(FinalSave, NothingHappensUntilTheUserAnswersAndQuitAnywayStopsTrying)
{
    int attempts = 0;
    std::function<void(bool)> pendingAnswer;
    std::optional<bool> written;
    const SaveAttempt alwaysFails = [&attempts] {
        ++attempts;
        return std::optional<QuitSaveFailure>(QuitSaveFailure { QStringLiteral("No.") });
    };
    saveBeforeQuitting(
        alwaysFails, [&pendingAnswer](const QuitSaveFailure&, std::function<void(bool)> answer) { pendingAnswer = answer; },
        [&written](bool result) { written = result; });
    ASSERT_TRUE(pendingAnswer);
    EXPECT_FALSE(written.has_value()) << "the quit waits for the answer";

    // Copied before the call: answering asks again, which replaces the pending answer.
    auto answer = pendingAnswer;
    answer(true);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(written.has_value());
    // The retry has asked again, so this is the second question's answer; the first one is already
    // used up.
    answer = pendingAnswer;
    answer(false);
    EXPECT_EQ(written, false);
    EXPECT_EQ(attempts, 2);
}

TEST(FinalSave, TheStoresAttemptWritesWhatIsPending)
{
    StoreConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    auto store = ModelContainer::create(appEntities(), configuration);
    ASSERT_TRUE(store.isOpen());
    ModelContext& context = store.container->mainContext();
    context.setAutosaveDelay(0);
    const SaveAttempt attempt = saveAttemptFor(context);
    EXPECT_FALSE(attempt().has_value()); // nothing pending
    context.insert(std::make_unique<Note>(QStringLiteral("Buy milk"), std::optional<QString>()));
    // Shows that the insert really left something to write. Without it, the next attempt could
    // succeed by doing nothing, as the one above did.
    EXPECT_TRUE(context.hasChanges());
    EXPECT_FALSE(attempt().has_value());
    EXPECT_FALSE(context.hasChanges());
}

// The store's file removed while the app runs (by hand, a clean-up tool): the app holds the only
// copy of every note, which the quit puts back in its place, with what was typed since.
TEST(FinalSave, AStoreFileRemovedWhileOpenIsPutBackWithWhatWasTyped)
{
    // The second case matters because everything was already saved: an attempt that looked only
    // for pending changes would find none and leave the file missing.
    for (const bool typedSince : { true, false }) {
        SCOPED_TRACE(typedSince ? "typed since" : "nothing typed since");
        test::TemporaryFolder folder;
        const QString path = folder.filePath(QStringLiteral("notes/default.store"));
        {
            // The inner scope destroys this store before the path is opened again, so the notes
            // counted below come from disk and not from this context's memory.
            auto store = test::openFileStore(path);
            ASSERT_TRUE(store.isOpen());
            ModelContext& context = store.container->mainContext();
            context.insert(std::make_unique<Note>(QStringLiteral("saved before")));
            ASSERT_TRUE(context.save());
            // As `rm` does: the journals beside it stay.
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_FALSE(QFileInfo::exists(path));
            if (typedSince)
                context.insert(std::make_unique<Note>(QStringLiteral("typed since")));
            // True before the attempt and false after it: the attempt itself puts the file back,
            // and since it reports no failure the user would not be asked anything.
            EXPECT_TRUE(context.isStoreFileGone());
            const std::optional<QuitSaveFailure> failure = saveAttemptFor(context)();
            EXPECT_FALSE(failure.has_value()) << failure.value_or(QuitSaveFailure {}).message.toStdString();
            EXPECT_FALSE(context.isStoreFileGone());
        }
        auto reopened = test::openFileStore(path);
        ASSERT_TRUE(reopened.isOpen()) << reopened.error->message.toStdString();
        QStringList bodies;
        for (const Note* note : reopened.container->mainContext().fetch<Note>())
            bodies << note->bodyText();
        // Sorted so that the comparison does not depend on the order in which fetch returns the
        // notes.
        bodies.sort();
        EXPECT_EQ(bodies, typedSince ? QStringList({ "saved before", "typed since" }) : QStringList({ "saved before" }));
    }
}

// When the file cannot be made again, the question says that quitting loses every note, not
// only the latest changes.
TEST(FinalSave, AStoreFileThatCannotBeMadeAgainIsSaidToLoseEveryNote)
{
    test::TemporaryFolder folder;
    const QString notes = folder.filePath(QStringLiteral("notes"));
    const QString path = notes + QStringLiteral("/default.store");
    auto store = test::openFileStore(path);
    ASSERT_TRUE(store.isOpen());
    ModelContext& context = store.container->mainContext();
    context.insert(std::make_unique<Note>(QStringLiteral("saved before")));
    // The note is saved and nothing is inserted afterwards, so the failure below comes from the
    // missing file and not from a pending change.
    ASSERT_TRUE(context.save());
    // The folder is gone, and a file holds its name: nothing can be made there.
    ASSERT_TRUE(QDir(notes).removeRecursively());
    QFile blocker(notes);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Opening for writing has created the file, and closing leaves it on disk, where it keeps a
    // folder of that name from being made.
    blocker.close();

    const std::optional<QuitSaveFailure> failure = saveAttemptFor(context)();
    // Has to hold before the failure is dereferenced below.
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->everyNoteLost);
    // The two explanations differ by the failure they are given: this one has everyNoteLost set,
    // while the one built below from a message alone leaves that field at its default. Only the
    // opening words are compared, so the text after them may change freely.
    EXPECT_TRUE(quitLossExplanation(*failure).startsWith(QStringLiteral("Your notes file was removed and couldn't be made "
                                                                        "again. If you quit now, all your notes will be lost.")))
        << quitLossExplanation(*failure).toStdString();

    // A file merely refusing the pending changes loses only them.
    EXPECT_TRUE(quitLossExplanation(QuitSaveFailure { QStringLiteral("The disk is full.") })
                    .startsWith(QStringLiteral("Your latest changes haven't been saved.")));
}

} // namespace
} // namespace pellora
