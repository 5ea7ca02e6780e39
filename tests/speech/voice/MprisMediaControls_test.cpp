// The read-aloud player on a private session bus, driven the way a desktop panel drives it:
// PlayPause, Next, the title in Metadata, and "Stopped" once the last passage is over.
#include "platform/SilentAudioOutput.h"
#include "speech/readaloud/MprisMediaControls.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "PropertiesChangedRecorder.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/ScriptedSynthesisEngine.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellora {
namespace {

// Player and client live in one process and on one thread but use separate bus connections, so
// commands and signals really cross the bus. That is why a call must never block: the same event
// loop has to serve it.
class MprisMediaControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown still runs. It then finds null
        // pointers, on which reset() does nothing.
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        app = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "mpris-app"));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "mpris-client"));
        ReadAloudPlayer::Environment environment;
        environment.engine = std::make_shared<test::ScriptedSynthesisEngine>();
        // The capture copies the shared pointer, so each output made here runs on the very clock
        // that the test advances.
        environment.makeOutput = [clock = clock] { return std::make_unique<SilentAudioOutput>(clock); };
        player = std::make_unique<ReadAloudPlayer>(environment);
        controls = std::make_unique<MprisMediaControls>(*player);
        QString error;
        // The client addresses the service by name, so nothing after this could work if publishing
        // failed.
        ASSERT_TRUE(controls->publish(*app, &error)) << error.toStdString();
        ASSERT_EQ(controls->publishedName(), MprisMediaControls::serviceName);
        // The empty service name accepts the signal from any sender on this private bus.
        ASSERT_TRUE(client->connect(QString(), MprisMediaControls::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("PropertiesChanged"), &changes, SLOT(record(QString, QVariantMap, QStringList))));
    }

    void TearDown() override
    {
        // The controls were built on a reference to the player, so they go first. The connection
        // objects are released before the names are disconnected, because a bus connection stays
        // open while an object still refers to it.
        controls.reset();
        player.reset();
        app.reset();
        client.reset();
        QDBusConnection::disconnectFromBus("mpris-app");
        QDBusConnection::disconnectFromBus("mpris-client");
    }

    // Sends one method call from the client and keeps the event loop turning until the reply is
    // there, then a little longer so that the command has taken effect when the caller checks the
    // player.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(MprisMediaControls::serviceName, MprisMediaControls::objectPath,
                                                              interface, method);
        message.setArguments(arguments);
        // The bus timeout of 10 seconds is shorter than the 15 seconds waited below, so an
        // unanswered call comes back as an error reply rather than as an unfinished one.
        QDBusPendingCall pending = client->asyncCall(message, 10'000);
        EXPECT_TRUE(test::processEventsUntil([&] { return pending.isFinished(); }, 15'000));
        // The command itself runs on a later turn of the app's loop.
        test::processEventsUntil([] { return false; }, 50);
        return pending.reply();
    }
    QDBusMessage command(const char* method)
    {
        return call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QString::fromLatin1(method));
    }

    // Reads a property as a panel does, through the standard Get call. The value arrives wrapped
    // in a QDBusVariant. An error reply is recorded as a failure and then gives an empty QVariant,
    // so the test goes on.
    QVariant property(const char* interface, const char* name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QString::fromLatin1(interface), QString::fromLatin1(name)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QString status() { return property("org.mpris.MediaPlayer2.Player", "PlaybackStatus").toString(); }
    QVariantMap metadata()
    {
        // A map nested in a variant arrives still marshalled, as a QDBusArgument, and has to be
        // unpacked by a cast of its own.
        return qdbus_cast<QVariantMap>(property("org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>());
    }

    test::PrivateBus bus;
    // Playback moves on only when the test advances this clock.
    std::shared_ptr<VirtualAudioClock> clock = std::make_shared<VirtualAudioClock>();
    std::unique_ptr<QDBusConnection> app;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<ReadAloudPlayer> player;
    std::unique_ptr<MprisMediaControls> controls;

    test::PropertiesChangedRecorder changes;
};

TEST_F(MprisMediaControlsTest, panelCommandsReachThePlayerAndItsStateIsPublished)
{
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity").toString(), QStringLiteral("Pellora AI"));
    EXPECT_EQ(status(), QStringLiteral("Stopped"));
    EXPECT_TRUE(metadata().isEmpty());
    EXPECT_EQ(command("PlayPause").type(), QDBusMessage::ReplyMessage) << "nothing is read: it succeeds and does nothing";
    EXPECT_FALSE(player->isActive());

    // The title goes to start() but not to passages(), so it is shown and not read, and index 0 is
    // "One".
    player->start(QStringLiteral("note-1"), QStringLiteral("Groceries"),
                  ReadAloudPlayer::passages(QString(), QStringLiteral("One\nTwo\nThree")));
    EXPECT_EQ(status(), QStringLiteral("Playing"));
    const QVariantMap data = metadata();
    EXPECT_EQ(data.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Groceries"));
    EXPECT_EQ(data.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{"Read aloud by Pellora AI"});
    EXPECT_TRUE(data.contains(QStringLiteral("mpris:trackid")));
    EXPECT_EQ(property("org.mpris.MediaPlayer2.Player", "Rate").toDouble(), 1.0);

    command("PlayPause");
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(status(), QStringLiteral("Paused"));
    command("Play");
    EXPECT_FALSE(player->isPaused());
    command("Next");
    EXPECT_EQ(player->index(), 1);
    command("Previous");
    EXPECT_EQ(player->index(), 0);
    command("Pause");
    EXPECT_TRUE(player->isPaused());
    // Playback is paused at index 0 here. The first Next moves to 1 and plays, the second moves to
    // 2, the last passage.
    command("Next"); // a skip plays again
    command("Next");
    EXPECT_EQ(player->index(), 2);
    EXPECT_FALSE(player->isPaused());

    // The last passage runs out.
    for (int step = 0; step < 200 && player->isActive(); ++step) {
        // Ten real milliseconds let synthesis and queued events catch up before another 0.05
        // seconds of virtual time pass. The 200 steps allow at most 10 virtual seconds, so a
        // passage that never ends fails the test instead of hanging it.
        test::processEventsUntil([] { return false; }, 10);
        clock->advance(0.05);
    }
    EXPECT_FALSE(player->isActive());
    EXPECT_EQ(status(), QStringLiteral("Stopped"));
    // Signals reach the client later than the state changes in the player, so the last
    // announcement is waited for.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return !changes.seen.empty()
            && changes.seen.back().value(QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Stopped");
    }, 5000));
    // The pause was followed by other changes, so its announcement may be anywhere in the list. A
    // signal without PlaybackStatus yields an empty string and does not match.
    EXPECT_TRUE(std::any_of(changes.seen.begin(), changes.seen.end(), [](const QVariantMap& changed) {
        return changed.value(QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Paused");
    }));
}

} // namespace
} // namespace pellora
