#include "integrations/DesktopBus.h"
#include "integrations/DesktopBusTypes.h"

#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::PrivateBus;

class DesktopBusTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        store.container = test::makeMemoryContainer();
        registerDesktopBusTypes();
        appConnection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "pellora-app"));
        clientConnection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "pellora-client"));
        desktopBus = std::make_unique<DesktopBus>(store, index, [this](const UserActivity& activity) {
            activities.append(activity);
        });
        QString error;
        ASSERT_TRUE(desktopBus->publish(*appConnection, &error)) << error.toStdString();
    }

    void TearDown() override
    {
        desktopBus.reset();
        appConnection.reset();
        clientConnection.reset();
        QDBusConnection::disconnectFromBus("pellora-app");
        QDBusConnection::disconnectFromBus("pellora-client");
    }

    // Calls the app from the other connection and waits for the reply while the app serves it.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, path, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = clientConnection->asyncCall(message, 10'000);
        EXPECT_TRUE(test::processEventsUntil([&] { return pending.isFinished(); }, 15'000));
        return pending.reply();
    }

    QDBusMessage action(const QString& method, const QVariantList& args = {})
    {
        return call(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, method, args);
    }

    PrivateBus bus;
    ModelContainerResult store;
    NoteSearchIndex index;
    std::unique_ptr<QDBusConnection> appConnection;
    std::unique_ptr<QDBusConnection> clientConnection;
    std::unique_ptr<DesktopBus> desktopBus;
    QList<UserActivity> activities;
};

TEST_F(DesktopBusTest, ActionsRoundTripWithTheirDialogsAndErrors)
{
    QDBusMessage reply = action("CreateNote", {"Budget review\nwith Sam", ""});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), "Saved \u201CBudget review\u201D.");

    reply = action("CreateNote", {"   ", ""});
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorEmptyNote);
    EXPECT_EQ(reply.errorMessage(), "There's no text to save.");

    reply = action("SearchNotes", {"budget"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(reply.arguments().value(0).toString(), "Found 1 note.");
    EXPECT_EQ(reply.arguments().value(1).toStringList(), QStringList{"Budget review: with Sam"});

    reply = action("SuggestedNotes");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const auto entities = qdbus_cast<QList<NoteEntity>>(reply.arguments().value(0));
    ASSERT_EQ(entities.size(), 1);
    EXPECT_EQ(entities.front().title, "Budget review");

    reply = action("AddToNote", {entities.front().id, "Next step"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), "Added to \u201CBudget review\u201D.");
    reply = action("AddToNote", {"missing-id", "Next step"});
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorNoteNotFound);
    EXPECT_EQ(reply.errorMessage(), "That note is no longer there.");
    reply = action("AddToNote", {entities.front().id, "\n"});
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorEmptyNote);
}

TEST_F(DesktopBusTest, SearchProvidersFindAndActivateNotes)
{
    Note* note = store.container->mainContext().insert(std::make_unique<Note>(QString("Invoice from the plumber")));
    store.container->mainContext().insert(std::make_unique<Note>(QString("Holiday plans")));
    index.reindexAll(store.container->mainContext().fetch<Note>(), true);

    const QString gnome = "org.gnome.Shell.SearchProvider2";
    QDBusMessage reply = call(DesktopBusNames::searchProviderPath, gnome, "GetInitialResultSet", {QStringList{"invoice"}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{note->id()});

    reply = call(DesktopBusNames::searchProviderPath, gnome, "GetSubsearchResultSet",
                 {QStringList{note->id()}, QStringList{"invoice", "plumber"}});
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{note->id()});

    reply = call(DesktopBusNames::searchProviderPath, gnome, "GetResultMetas", {QStringList{note->id()}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto metas = qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0));
    ASSERT_EQ(metas.size(), 1);
    EXPECT_EQ(metas.front().value("name").toString(), "Invoice from the plumber");

    reply = call(DesktopBusNames::searchProviderPath, gnome, "ActivateResult",
                 {note->id(), QStringList{"invoice"}, QVariant::fromValue(uint(0))});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(activities.size(), 1);
    EXPECT_EQ(spotlightNoteID(activities.front()), note->id());

    reply = call(DesktopBusNames::krunnerPath, "org.kde.krunner1", "Match", {"plumber"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto matches = qdbus_cast<QList<KRunnerMatch>>(reply.arguments().value(0));
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.front().id, note->id());
    call(DesktopBusNames::krunnerPath, "org.kde.krunner1", "Run", {note->id(), ""});
    ASSERT_EQ(activities.size(), 2);
    EXPECT_EQ(spotlightNoteID(activities.back()), note->id());
}

TEST_F(DesktopBusTest, ASecondCopyCannotTakeTheName)
{
    auto secondConnection = QDBusConnection::connectToBus(bus.address(), "pellora-second");
    NoteSearchIndex otherIndex;
    DesktopBus second(store, otherIndex, {});
    QString error;
    EXPECT_FALSE(second.publish(secondConnection, &error));
    EXPECT_FALSE(error.isEmpty());
    QDBusConnection::disconnectFromBus("pellora-second");
}

} // namespace
} // namespace pellora
