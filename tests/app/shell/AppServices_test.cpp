/*
 * Builds AppServices over a fake factory and a private settings file, then checks what
 * construction alone has brought about. The locals are declared in the order settings, factory,
 * services, and C++ destroys them in reverse, so the services go before the folders, files and
 * settings they were given. Results are read from three places: the factory's record of calls, the
 * services' accessors and the startup notices. The runningTests argument decides whether launch
 * work is queued.
 */
#include "app/shell/FakeServiceFactory.h"

#include "base/Settings.h"
#include "integrations/NoteSearchIndex.h"
#include "store/Note.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace pellora {
namespace {

using test::FakeServiceFactory;
using test::TestSettings;

TEST(AppServicesStartUp, CreatesTheServicesInOrderAndReadsTheChatHistoryAtOnce)
{
    TestSettings settings;
    FakeServiceFactory factory;
    AppServices services(settings.settings, factory, /*runningTests=*/false);

    // The whole list is compared, so a missing, repeated or reordered call fails. Part of the
    // order follows from the arguments: makeNoteRetrieval takes the result of openStore, and
    // makeChatViewModel takes the download service and the retrieval.
    EXPECT_EQ(factory.calls, (QStringList {"openStore", "makeModelDownloadService", "queueLaunchWork",
                                           "makeNoteRetrieval", "makeChatViewModel", "makeWhisperModelService",
                                           "makeTTSService", "makeWhisperTranscriptionService"}));
    EXPECT_TRUE(services.store().isOpen());
    EXPECT_NE(services.noteRetrieval(), nullptr);
    EXPECT_TRUE(services.chatViewModel().hasLoadedHistory());
    // Compares addresses: the chat must use the very download service that AppServices hands out,
    // not a second one.
    EXPECT_EQ(services.chatViewModel().modelDownloadService(), &services.modelDownloadService());
    // Binding the settings writes nothing.
    EXPECT_FALSE(services.hasCompletedOnboarding());
    EXPECT_EQ(services.appearanceMode(), QStringLiteral("system"));
    // Checked after the two getters above, so it covers them as well: a default such as "system"
    // is returned without being stored.
    EXPECT_TRUE(settings.storedKeys().isEmpty());
}

// The desktop's first search may be what started the app: the index has the store's notes
// before anything else runs.
TEST(AppServicesStartUp, TheDesktopSearchIndexHoldsTheStoresNotesFromTheStart)
{
    // The note is inserted and saved before AppServices receives the store, so the index cannot
    // learn of it from a later change and has to read what is already there.
    struct FactoryWithANote : FakeServiceFactory {
        ModelContainerResult openStore() override
        {
            ModelContainerResult store = FakeServiceFactory::openStore();
            store.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("Invoice from the plumber")));
            EXPECT_TRUE(store.container->mainContext().save());
            return store;
        }
    };
    TestSettings settings;
    FactoryWithANote factory;
    AppServices services(settings.settings, factory, /*runningTests=*/false);
    // Asserted rather than expected, because front() on an empty list is undefined.
    ASSERT_EQ(services.noteSearchIndex().items().size(), 1);
    EXPECT_EQ(services.noteSearchIndex().items().front().title, QStringLiteral("Invoice from the plumber"));
}

// The first pass has neither file, and a missing file gives no notice. The second has both, each
// malformed.
TEST(AppServicesStartUp, NamesTheFilesItCouldNotReadAndKeptAside)
{
    {
        TestSettings settings;
        FakeServiceFactory factory;
        AppServices services(settings.settings, factory, true);
        EXPECT_TRUE(services.startupNotices().isEmpty()) << "nothing to tell";
    }
    TestSettings settings("\x01\x02 not settings\n[unclosed\n");
    FakeServiceFactory factory;
    {
        // A JSON array cut off in the middle. The inner scope closes the file, which flushes it,
        // before AppServices reads it.
        QFile history(factory.chatHistoryPath());
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        history.write("[{\"id\":");
    }
    AppServices services(settings.settings, factory, true);

    const QStringList notices = services.startupNotices();
    // The notices are indexed below, so the size has to hold first. The settings notice comes
    // before the chat history one.
    ASSERT_EQ(notices.size(), 2);
    const QString settingsKept = settings.settings.keptAsideFile();
    const QString historyKept = services.chatViewModel().historyKeptAside();
    ASSERT_TRUE(QFileInfo::exists(settingsKept));
    ASSERT_TRUE(QFileInfo::exists(historyKept));
    EXPECT_EQ(notices[0], QStringLiteral("Your settings couldn't be read, so Pellora AI started with its default settings. "
                                         "The unreadable file was kept as “%1”.").arg(settingsKept));
    EXPECT_EQ(notices[1], QStringLiteral("Your chat history couldn't be read, so the chat starts without your earlier "
                                         "conversations. The unreadable file was kept as “%1”.").arg(historyKept));
}

TEST(AppServicesStartUp, QueuesNoLaunchWorkUnderTheTestHarness)
{
    TestSettings settings;
    FakeServiceFactory factory;
    AppServices services(settings.settings, factory, /*runningTests=*/true);
    EXPECT_FALSE(factory.calls.contains(QStringLiteral("queueLaunchWork")));
    EXPECT_TRUE(services.chatViewModel().hasLoadedHistory());
}

TEST(AppServicesStartUp, AStoreThatFailsToOpenStillGetsEveryService)
{
    TestSettings settings;
    FakeServiceFactory factory(/*storeOpens=*/false);
    AppServices services(settings.settings, factory, /*runningTests=*/false);
    EXPECT_FALSE(services.store().isOpen());
    ASSERT_TRUE(services.store().error.has_value());
    // The same eight calls as after a successful open. makeNoteRetrieval is among them and itself
    // returns null for a closed store, hence the null retrieval below.
    EXPECT_EQ(factory.calls.size(), 8);
    EXPECT_EQ(services.noteRetrieval(), nullptr);
    EXPECT_TRUE(services.chatViewModel().hasLoadedHistory());
}

// The settings change after the services exist, so an onboarding flag copied during construction
// would still read false here.
TEST(AppServicesStartUp, ReadsTheBoundSettingsLive)
{
    TestSettings settings;
    FakeServiceFactory factory;
    AppServices services(settings.settings, factory, true);
    settings.settings.setHasCompletedOnboarding(true);
    settings.settings.setAppearanceMode(QStringLiteral("Dark")); // not a value: reads as "system"
    EXPECT_TRUE(services.hasCompletedOnboarding());
    EXPECT_EQ(services.appearanceMode(), QStringLiteral("system"));
}

} // namespace
} // namespace pellora
