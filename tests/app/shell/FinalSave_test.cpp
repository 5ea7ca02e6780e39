#include "app/FinalSave.h"

#include "store/AppSchema.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(FinalSave, AFailingSaveIsTriedAgainWhileTheUserAsks)
{
    int attempts = 0;
    QStringList asked;
    std::optional<bool> written;
    // Fails twice, then writes.
    const SaveAttempt attempt = [&attempts]() -> std::optional<QString> {
        return ++attempts <= 2 ? std::optional<QString>(QStringLiteral("The disk is full.")) : std::nullopt;
    };
    saveBeforeQuitting(
        attempt,
        [&asked](const QString& message, std::function<void(bool)> answer) {
            asked << message;
            answer(true);
        },
        [&written](bool result) { written = result; });
    EXPECT_EQ(written, true);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(asked, (QStringList {"The disk is full.", "The disk is full."}));
}

TEST(FinalSave, NothingHappensUntilTheUserAnswersAndQuitAnywayStopsTrying)
{
    int attempts = 0;
    std::function<void(bool)> pendingAnswer;
    std::optional<bool> written;
    const SaveAttempt alwaysFails = [&attempts] { ++attempts; return std::optional<QString>(QStringLiteral("No.")); };
    saveBeforeQuitting(
        alwaysFails, [&pendingAnswer](const QString&, std::function<void(bool)> answer) { pendingAnswer = answer; },
        [&written](bool result) { written = result; });
    ASSERT_TRUE(pendingAnswer);
    EXPECT_FALSE(written.has_value()) << "the quit waits for the answer";

    // Copied before the call: answering asks again, which replaces the pending answer.
    auto answer = pendingAnswer;
    answer(true);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(written.has_value());
    answer = pendingAnswer;
    answer(false);
    EXPECT_EQ(written, false);
    EXPECT_EQ(attempts, 2);
}

TEST(FinalSave, TheStoresAttemptWritesWhatIsPending)
{
    StoreConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    auto store = ModelContainer::create(appSchema(), configuration);
    ASSERT_TRUE(store.isOpen());
    ModelContext& context = store.container->mainContext();
    context.setAutosaveDelay(0);
    const SaveAttempt attempt = saveAttemptFor(context);
    EXPECT_FALSE(attempt().has_value()); // nothing pending
    context.insert(std::make_unique<Note>(QStringLiteral("Buy milk"), std::optional<QString>()));
    EXPECT_TRUE(context.hasChanges());
    EXPECT_FALSE(attempt().has_value());
    EXPECT_FALSE(context.hasChanges());
}

} // namespace
} // namespace pellora
