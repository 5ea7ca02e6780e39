// One app per store, with real processes: copies of this test executable stand in for starts of
// the app (the same start-up decision, the same lock and the same hand-over over a private
// session bus). Only the copy that runs ever opens the store; it writes one note per request it
// is handed, so the file shows who wrote.
#include "app/SingleInstance.h"
#include "integrations/AppActivation.h"
#include "integrations/AppBusNames.h"
#include "integrations/DesktopBusTypes.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/ForeignLockHolder.h"
#include "support/PrivateBus.h"
#include "support/TestChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace pellora {
namespace {

constexpr char storeVariable[] = "PELLORA_INSTANCE_CHILD_STORE";
constexpr char busVariable[] = "PELLORA_INSTANCE_CHILD_BUS";
constexpr char argumentVariable[] = "PELLORA_INSTANCE_CHILD_ARGUMENT";
// How many requests the running copy serves before it ends.
constexpr char servesVariable[] = "PELLORA_INSTANCE_CHILD_SERVES";

// What a copy says, told apart from the test framework's own output.
const QString saying = QStringLiteral("copy: ");

void say(const QString& line)
{
    std::fputs(qPrintable(saying + line + u'\n'), stdout);
    std::fflush(stdout);
}

QString describe(const LaunchRequest& request)
{
    static const char* names[] = {"show-main-window", "new-window", "quick-note", "background"};
    QString text = QString::fromLatin1(names[int(request.action)]);
    if (!request.noteLinks.isEmpty())
        text += u' ' + request.noteLinks.join(u',');
    return text;
}

// One start of the app: says what it became ("primary", "handed-over", "not-handed-over: …"); as
// the running copy it serves requests into the store until it has served enough of them.
TEST(SingleInstanceChild, StartsLikeTheApp)
{
    if (!qEnvironmentVariableIsSet(storeVariable))
        GTEST_SKIP() << "runs only as a child of SingleInstanceTest";
    const QString storePath = qEnvironmentVariable(storeVariable);
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable(busVariable), QStringLiteral("child"));
    QStringList arguments{QStringLiteral("pellora")};
    if (const QString argument = qEnvironmentVariable(argumentVariable); !argument.isEmpty())
        arguments.append(argument);

    InstanceStart start = startInstance(storePath, bus, LaunchRequest::fromArguments(arguments));
    if (start.handedOver) {
        say(QStringLiteral("handed-over"));
        return;
    }
    if (!start.lock) {
        // The store stays closed for this copy: it must not be able to take the lock either.
        StoreError error;
        EXPECT_FALSE(StoreLock::acquire(storePath, &error));
        say(QStringLiteral("not-handed-over: ") + start.notHandedOver);
        return;
    }

    auto store = test::openFileStore(storePath);
    ASSERT_TRUE(store.isOpen());
    int toServe = qEnvironmentVariableIntValue(servesVariable);
    AppActivationService activation([&](const LaunchRequest& request) {
        store.container->mainContext().insert(std::make_unique<Note>(describe(request)));
        ASSERT_TRUE(store.container->mainContext().save());
        say(QStringLiteral("request ") + describe(request));
        if (--toServe <= 0)
            QCoreApplication::quit();
    });
    ASSERT_TRUE(bus.registerObject(DesktopBusNames::applicationPath, &activation, QDBusConnection::ExportAllSlots));
    QString error;
    ASSERT_TRUE(takeAppBusNames(bus, DesktopBusNames::ofStore(storePath), DesktopNameClaim::untilTheDefaultStoreComes, &error))
        << error.toStdString();
    say(QStringLiteral("primary"));
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(60'000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the requests never came";
}

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        storePath = folder.filePath(QStringLiteral("default.store"));
    }

    std::unique_ptr<QProcess> startCopy(const QString& argument = {}, int serves = 1, const QString& busAddress = {},
                                        const QString& store = {})
    {
        return test::startTestChild(QStringLiteral("SingleInstanceChild.*"),
                                    {{QString::fromLatin1(storeVariable), store.isEmpty() ? storePath : store},
                                     {QString::fromLatin1(busVariable), busAddress.isEmpty() ? bus.address() : busAddress},
                                     {QString::fromLatin1(argumentVariable), argument},
                                     {QString::fromLatin1(servesVariable), QString::number(serves)}});
    }

    // Waits for the copy to say something starting with `prefix` and returns what it said.
    static QString waitForLine(QProcess& copy, const QString& prefix = {})
    {
        QString seen;
        while (true) {
            while (copy.canReadLine()) {
                const QString line = QString::fromUtf8(copy.readLine()).trimmed();
                if (line.startsWith(saying + prefix))
                    return line.mid(saying.size());
                seen += line + u'\n';
            }
            if (!copy.waitForReadyRead(60'000))
                return QStringLiteral("(nothing more; saw: %1%2)").arg(seen, QString::fromUtf8(copy.readAllStandardError()));
        }
    }

    static bool endsCleanly(QProcess& copy)
    {
        return copy.waitForFinished(60'000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
    }

    QStringList notesInStore(const QString& path = {})
    {
        QStringList bodies;
        auto store = test::openFileStore(path.isEmpty() ? storePath : path);
        if (!store.isOpen())
            return {QStringLiteral("(store does not open)")};
        for (const Note* note : store.container->mainContext().fetch<Note>())
            bodies.append(note->bodyText());
        bodies.sort();
        return bodies;
    }

    test::PrivateBus bus;
    test::TemporaryFolder folder;
    QString storePath;
};

TEST_F(SingleInstanceTest, LaterStartsHandTheirRequestsToTheRunningCopyAndNeverOpenTheStore)
{
    struct Start {
        QString argument;
        QString received;
    };
    const QList<Start> starts{
        {QString(), QStringLiteral("show-main-window")},
        {QStringLiteral("--quick-note"), QStringLiteral("quick-note")},
        {QStringLiteral("--new-window"), QStringLiteral("new-window")},
        {QStringLiteral("pellora://note/ABC-1"), QStringLiteral("show-main-window pellora://note/ABC-1")},
    };
    const auto running = startCopy({}, int(starts.size()));
    ASSERT_EQ(waitForLine(*running, "primary"), "primary");

    QDBusConnection ours = QDBusConnection::connectToBus(bus.address(), QStringLiteral("later-start"));
    for (const Start& later : starts) {
        SCOPED_TRACE(later.argument.toStdString());
        const InstanceStart start = startInstance(
            storePath, ours, LaunchRequest::fromArguments({QStringLiteral("pellora"), later.argument}));
        EXPECT_TRUE(start.handedOver) << start.notHandedOver.toStdString();
        EXPECT_FALSE(start.lock);
        EXPECT_EQ(waitForLine(*running, "request"), "request " + later.received);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("later-start"));
    ASSERT_TRUE(endsCleanly(*running));
    EXPECT_EQ(notesInStore(), QStringList({"new-window", "quick-note", "show-main-window",
                                           "show-main-window pellora://note/ABC-1"}));
}

// No copy of the app will ever appear for a lock another program holds: the start goes on at
// once, without waiting for one on the bus, and its store says who holds it.
TEST_F(SingleInstanceTest, AStartDoesNotWaitForACopyWhenAnotherProgramHoldsTheStore)
{
    test::ForeignLockHolder other(StoreLock::lockFilePath(storePath));
    ASSERT_TRUE(other.held());
    QDBusConnection ours = QDBusConnection::connectToBus(bus.address(), QStringLiteral("beside-another-program"));
    const InstanceStart start = startInstance(storePath, ours, LaunchRequest::fromArguments({QStringLiteral("pellora")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("beside-another-program"));
    EXPECT_FALSE(start.handedOver);
    EXPECT_FALSE(start.lock);
    EXPECT_EQ(start.notHandedOver, QStringLiteral("another program holds the notes"));
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceMakeOneRunningCopyThatGetsTheOthersRequest)
{
    auto first = startCopy(QStringLiteral("--quick-note"));
    auto second = startCopy(QStringLiteral("--quick-note"));
    const QString firstSaid = waitForLine(*first);
    const QString secondSaid = waitForLine(*second);
    ASSERT_EQ(QStringList({firstSaid, secondSaid}).count(QStringLiteral("primary")), 1) << firstSaid.toStdString()
                                                                                        << " / " << secondSaid.toStdString();
    EXPECT_TRUE(QStringList({firstSaid, secondSaid}).contains(QStringLiteral("handed-over")));
    QProcess& running = firstSaid == QLatin1String("primary") ? *first : *second;
    EXPECT_EQ(waitForLine(running, "request"), "request quick-note");
    EXPECT_TRUE(endsCleanly(*first));
    EXPECT_TRUE(endsCleanly(*second));
    EXPECT_EQ(notesInStore(), QStringList{"quick-note"});
}

// Copies of two stores share the session bus (notes kept in another data folder): each later
// start reaches the copy of its own store, whichever copy came first.
TEST_F(SingleInstanceTest, EachLaterStartReachesTheCopyOfItsOwnStore)
{
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("elsewhere"))));
    const QString otherStore = folder.filePath(QStringLiteral("elsewhere/default.store"));
    const auto first = startCopy({}, 1);
    ASSERT_EQ(waitForLine(*first, "primary"), "primary");
    const auto second = startCopy({}, 1, {}, otherStore);
    ASSERT_EQ(waitForLine(*second, "primary"), "primary");

    QDBusConnection ours = QDBusConnection::connectToBus(bus.address(), QStringLiteral("later-start"));
    InstanceStart start = startInstance(otherStore, ours, LaunchRequest::fromArguments({"pellora", "--quick-note"}));
    EXPECT_TRUE(start.handedOver) << start.notHandedOver.toStdString();
    EXPECT_EQ(waitForLine(*second, "request"), "request quick-note");
    start = startInstance(storePath, ours, LaunchRequest::fromArguments({"pellora", "--new-window"}));
    EXPECT_TRUE(start.handedOver) << start.notHandedOver.toStdString();
    EXPECT_EQ(waitForLine(*first, "request"), "request new-window");
    QDBusConnection::disconnectFromBus(QStringLiteral("later-start"));

    EXPECT_TRUE(endsCleanly(*first));
    EXPECT_TRUE(endsCleanly(*second));
    EXPECT_EQ(notesInStore(), QStringList{"new-window"});
    EXPECT_EQ(notesInStore(otherStore), QStringList{"quick-note"});
}

// The copy of the store in the default data folder (XDG's rule: $XDG_DATA_HOME, or ~/.local/share
// when it is unset or empty) takes the desktop's name from copies of notes kept elsewhere.
TEST(DesktopNameClaimTest, TheStoreInTheDefaultDataFolderHasTheDesktopsName)
{
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray kept = qgetenv("XDG_DATA_HOME");
    const QByteArray home = QDir::homePath().toUtf8();
    const struct {
        std::optional<QByteArray> dataHome; // none: unset
        DesktopNameClaim claim;
    } cases[] = {
        {std::nullopt, DesktopNameClaim::forTheDefaultStore},
        {QByteArray(), DesktopNameClaim::forTheDefaultStore},
        {home + "/.local/share", DesktopNameClaim::forTheDefaultStore},
        {home + "/.local/share/../share/", DesktopNameClaim::forTheDefaultStore},
        {home + "/other-notes", DesktopNameClaim::untilTheDefaultStoreComes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("(unset)").toStdString());
        if (c.dataHome)
            qputenv("XDG_DATA_HOME", *c.dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        EXPECT_EQ(desktopNameClaim(), c.claim);
    }
    if (wasSet)
        qputenv("XDG_DATA_HOME", kept);
    else
        qunsetenv("XDG_DATA_HOME");
}

// A copy that holds the store where a start cannot reach it (another session's bus) is not
// waited for nor handed anything, and the store stays closed to the start; whichever starts first.
TEST_F(SingleInstanceTest, ACopyOnAnotherBusKeepsTheStoreFromALaterStartInEitherOrder)
{
    test::PrivateBus otherBus;
    ASSERT_FALSE(otherBus.address().isEmpty());

    // The copy on the other bus first, then a start here.
    {
        const auto elsewhere = startCopy({}, 1, otherBus.address());
        ASSERT_EQ(waitForLine(*elsewhere, "primary"), "primary");
        const auto here = startCopy(QStringLiteral("--quick-note"));
        EXPECT_EQ(waitForLine(*here, "not-handed-over"),
                  "not-handed-over: the copy that has the notes open runs on another session bus");
        EXPECT_TRUE(endsCleanly(*here));
        elsewhere->kill();
        elsewhere->waitForFinished(60'000);
    }
    // A copy here first, then one on the other bus.
    {
        const auto here = startCopy({}, 1);
        ASSERT_EQ(waitForLine(*here, "primary"), "primary");
        const auto elsewhere = startCopy(QStringLiteral("--quick-note"), 1, otherBus.address());
        EXPECT_EQ(waitForLine(*elsewhere, "not-handed-over"),
                  "not-handed-over: the copy that has the notes open runs on another session bus");
        EXPECT_TRUE(endsCleanly(*elsewhere));
        here->kill();
        here->waitForFinished(60'000);
    }
    EXPECT_EQ(notesInStore(), QStringList()) << "only running copies write, and they were asked nothing";
}

} // namespace
} // namespace pellora
