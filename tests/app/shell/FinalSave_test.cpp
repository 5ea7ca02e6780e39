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
    // Fails twice, then writes.
    const SaveAttempt attempt = [&attempts]() -> std::optional<QString> {
        return ++attempts <= 2 ? std::optional<QString>(QStringLiteral("The disk is full.")) : std::nullopt;
    };
    EXPECT_TRUE(saveBeforeQuitting(attempt, [&asked](const QString& message) {
        asked << message;
        return true;
    }));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(asked, (QStringList {"The disk is full.", "The disk is full."}));
}

TEST(FinalSave, QuitAnywayStopsTrying)
{
    int attempts = 0;
    const SaveAttempt alwaysFails = [&attempts] { ++attempts; return std::optional<QString>(QStringLiteral("No.")); };
    EXPECT_FALSE(saveBeforeQuitting(alwaysFails, [](const QString&) { return false; }));
    EXPECT_EQ(attempts, 1);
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
