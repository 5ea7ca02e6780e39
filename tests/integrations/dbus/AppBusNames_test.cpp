// The names copies of the app take on one session bus: each store's own, and the desktop's name
// for one copy at a time, the copy of the default store first.
#include "integrations/AppBusNames.h"
#include "integrations/DesktopBusTypes.h"

#include "support/Deadline.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class AppBusNamesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void TearDown() override
    {
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name)
    {
        connections.append(name);
        return QDBusConnection::connectToBus(bus.address(), name);
    }
    void disconnect(const QString& name)
    {
        connections.removeAll(name);
        QDBusConnection::disconnectFromBus(name);
    }
    // The unique name of the connection that has the desktop's name, once it is `expected`.
    bool desktopNameGoesTo(const QDBusConnection& expected)
    {
        // The watcher asks the bus daemon for the owner and takes no name itself. It asks
        // repeatedly, as a name can pass to the next connection some time after its owner has
        // gone.
        return test::pollUntil([&] {
            return watcher.interface()->serviceOwner(DesktopBusNames::service).value() == expected.baseService();
        });
    }

    test::PrivateBus bus;
    QStringList connections;
    // Its initialiser calls connect(), which uses `bus` and appends to `connections`; both must
    // stay declared above it.
    QDBusConnection watcher = connect(QStringLiteral("watcher"));
};

TEST_F(AppBusNamesTest, TheCopyOfTheDefaultStoreHasTheDesktopsNameAndACopyOfOtherNotesHasItMeanwhile)
{
    QDBusConnection elsewhere = connect(QStringLiteral("elsewhere"));
    QString error;
    // This copy takes two names, its store's and the desktop's, the second with a claim that gives
    // way to the default store.
    ASSERT_TRUE(takeAppBusNames(elsewhere, QStringLiteral("org.pellora.PelloraAI.Store_a"),
                                DesktopNameClaim::untilTheDefaultStoreComes, &error))
        << error.toStdString();
    EXPECT_TRUE(desktopNameGoesTo(elsewhere)) << "alone, it has the desktop's name";

    {
        // A QDBusConnection is a counted handle. The block ends this one, so that the disconnect
        // below drops the last reference and the connection closes, which makes the bus release
        // its names.
        QDBusConnection defaultStore = connect(QStringLiteral("default-store"));
        ASSERT_TRUE(takeAppBusNames(defaultStore, QStringLiteral("org.pellora.PelloraAI.Store_b"),
                                    DesktopNameClaim::forTheDefaultStore, &error))
            << error.toStdString();
        EXPECT_TRUE(desktopNameGoesTo(defaultStore));
        EXPECT_TRUE(watcher.interface()->isServiceRegistered(QStringLiteral("org.pellora.PelloraAI.Store_a")).value())
            << "the other copy keeps its store's name";
    }
    disconnect(QStringLiteral("default-store")); // the default store's copy ends
    EXPECT_TRUE(desktopNameGoesTo(elsewhere)) << "the name comes back when the default store's copy ends";

    // A second copy of one store is refused its store's name.
    QDBusConnection again = connect(QStringLiteral("again"));
    // `elsewhere` is still connected and owns Store_a, so this claim fails on the store's name,
    // whatever becomes of the desktop's name.
    EXPECT_FALSE(takeAppBusNames(again, QStringLiteral("org.pellora.PelloraAI.Store_a"),
                                 DesktopNameClaim::untilTheDefaultStoreComes, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AppBusNames, AStoresNameIsTheSameForEverySpellingOfItsPath)
{
    test::TemporaryFolder folder;
    // Just the folders are made: default.store does not exist, so the name has to come from a path
    // whose last part is missing.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("data/notes"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("data")), folder.filePath(QStringLiteral("link"))));
    const QString name = DesktopBusNames::ofStore(folder.filePath(QStringLiteral("data/notes/default.store")));
    EXPECT_TRUE(name.startsWith(DesktopBusNames::service + QStringLiteral(".Store_")));
    // The link leads to data, and notes/../notes to notes, so this spelling ends at
    // data/notes/default.store as well.
    EXPECT_EQ(DesktopBusNames::ofStore(folder.filePath(QStringLiteral("link/notes/../notes/default.store"))), name);
    // The file name is the same but the folder differs, so the file name alone cannot decide the
    // bus name.
    EXPECT_NE(DesktopBusNames::ofStore(folder.filePath(QStringLiteral("data/default.store"))), name);
}

} // namespace
} // namespace pellora
