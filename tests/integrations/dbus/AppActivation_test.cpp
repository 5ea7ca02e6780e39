// A later start of the app hands its request to the copy that runs: read from the command line,
// sent over the session bus, carried out by the handler of the copy that runs.
#include "integrations/AppActivation.h"
#include "integrations/DesktopBusTypes.h"

#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <optional>
#include <thread>

namespace pellora {
namespace {

using Action = LaunchRequest::Action;

TEST(LaunchRequest, ReadFromTheCommandLine)
{
    struct Case {
        QStringList arguments;
        LaunchRequest expected;
    };
    const QString link = QStringLiteral("pellora://note/0F1E");
    // Both flags together give newWindow, and a link leaves the action at showMainWindow. Too much
    // input is cut down instead of refused: the link with 300 letters after its prefix is dropped
    // while the request still shows the main window, and of 40 links linkLimit are kept. Equal
    // links are not merged, or the last case would keep one.
    const QList<Case> cases{
        {{}, {Action::showMainWindow, {}}},
        {{"--quick-note"}, {Action::quickNote, {}}},
        {{"--new-window"}, {Action::newWindow, {}}},
        {{"--background"}, {Action::background, {}}},
        {{link}, {Action::showMainWindow, {link}}},
        // Qt's own options and anything that is not a note link are left alone.
        {{"-platform", "offscreen", "/home/user/notes.txt", "https://example.com", link},
         {Action::showMainWindow, {link}}},
        {{"--quick-note", "--new-window"}, {Action::newWindow, {}}},
        {{"pellora://note/" + QString(300, u'x')}, {Action::showMainWindow, {}}},
        {QStringList(40, link), {Action::showMainWindow, QStringList(LaunchRequest::linkLimit, link)}},
    };
    for (const Case& tried : cases) {
        // The 40 links joined make 799 characters (40 times 19, plus 39 spaces), so the trace is
        // cut.
        SCOPED_TRACE(tried.arguments.join(u' ').left(120).toStdString());
        // The list is the whole command line with the program's name first, which must not be read
        // as an argument.
        EXPECT_EQ(LaunchRequest::fromArguments(QStringList{"pellora"} + tried.arguments), tried.expected);
    }
}

class AppActivationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        registerDesktopBusTypes();
        app = QDBusConnection::connectToBus(bus.address(), QStringLiteral("running-copy"));
        // The object is exported before the name is taken, so a caller that finds the name also
        // finds the object behind it.
        ASSERT_TRUE(app.registerObject(DesktopBusNames::applicationPath, &service, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(app.registerService(DesktopBusNames::service));
    }

    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("running-copy")); }

    // Hands `request` over from another thread, as a later start (a process of its own) would,
    // while this thread serves it.
    std::optional<QString> handOver(const LaunchRequest& request)
    {
        // Written by the other thread and read here after join(), which orders the two; `done` is
        // set and read on this thread alone.
        std::optional<QString> failure;
        bool done = false;
        const QString address = bus.address();
        std::thread later([&] {
            const auto connection = QDBusConnection::connectToBus(address, QStringLiteral("later-start"));
            // This call blocks until the reply comes or 30 seconds pass. Made on the fixture's
            // thread it would keep the service from running, and so wait for an answer that could
            // not come.
            failure = handOverLaunch(connection, DesktopBusNames::service, request, 30'000);
            QDBusConnection::disconnectFromBus(QStringLiteral("later-start"));
            QMetaObject::invokeMethod(qApp, [&done] { done = true; }, Qt::QueuedConnection);
        });
        // Waits 5 seconds longer than the call itself may take, so a call that times out is
        // reported by its own sentence.
        EXPECT_TRUE(test::processEventsUntil([&] { return done; }, 35'000));
        later.join();
        return failure;
    }

    // Members are destroyed from the last to the first: the service goes before the list its
    // handler appends to, and the bus goes last.
    test::PrivateBus bus;
    QDBusConnection app{QString()};
    QList<LaunchRequest> received;
    AppActivationService service{[this](const LaunchRequest& request) { received.append(request); }};
};

TEST_F(AppActivationTest, EachRequestReachesTheRunningCopyAsItWasMade)
{
    const QString link = QStringLiteral("pellora://note/0F1E");
    const QList<LaunchRequest> requests{
        {Action::showMainWindow, {}},
        {Action::quickNote, {}},
        {Action::newWindow, {}},
        {Action::showMainWindow, {link, link + u'2'}},
    };
    for (const LaunchRequest& request : requests) {
        const auto failure = handOver(request);
        EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    }
    // Compared as whole lists, so a request lost, doubled or out of order fails too.
    EXPECT_EQ(received, requests);
}

TEST_F(AppActivationTest, RequestsItDoesNotKnowOrTooBigAreRefusedWithASentence)
{
    auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("caller"));
    auto send = [&](const QString& method, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::applicationPath,
                                                              QStringLiteral("org.freedesktop.Application"), method);
        message.setArguments(args);
        QDBusPendingCall pending = client.asyncCall(message, 30'000);
        EXPECT_TRUE(test::processEventsUntil([&] { return pending.isFinished(); }, 35'000));
        return pending.reply();
    };
    QDBusMessage reply = send("ActivateAction", {"format-disk", QVariant::fromValue(QVariantList()), QVariantMap()});
    EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(reply.errorMessage(), "Pellora AI has no action of that name.");
    // Seventeen is one past the limit. Here the whole call is refused, while a command line with
    // too many links is cut to its limit.
    reply = send("Open", {QStringList(17, "pellora://note/1"), QVariantMap()});
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorLimitExceeded);
    EXPECT_EQ(reply.errorMessage(), "At most 16 notes can be opened at once.");
    EXPECT_TRUE(received.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
}

TEST(AppActivation, HandingOverWithNoRunningCopyFailsAndStartsNothing)
{
    test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const auto connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("alone"));
    // A value is the failure's sentence. The call may block here, since nothing on this thread has
    // to answer it.
    EXPECT_TRUE(handOverLaunch(connection, DesktopBusNames::service, LaunchRequest{}, 30'000).has_value());
    QDBusConnection::disconnectFromBus(QStringLiteral("alone"));
}

} // namespace
} // namespace pellora
