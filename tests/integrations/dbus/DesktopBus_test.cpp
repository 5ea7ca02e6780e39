/*
 * Drives the app's desktop interface over a private session bus: a client connection in this
 * process sends raw method calls, and a published DesktopBus answers them on another connection.
 * Test and app share the GUI thread, so what that thread does decides what is tested. While it
 * runs its events, calls are carried out; while it merely polls, just the refusals made without it
 * can come back; and with the worker held by a gate, searches wait as other calls go on. Replies
 * are compared with the notes in the store, the search index and the activities the fixture
 * records.
 */
#include "integrations/DesktopBus.h"
#include "integrations/DesktopBusLimits.h"
#include "integrations/DesktopBusTypes.h"

#include "store/StoreTestSupport.h"
#include "support/Deadline.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pellora {
namespace {

using test::PrivateBus;

// Publishes a DesktopBus over an in-memory store on one connection and calls it from a second one,
// so that requests and replies really pass through the bus daemon. Tests change `store` and
// `index` directly to set up what the app should find, and read `activities` to see what it was
// asked to open.
class DesktopBusTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // The container has to be in place before DesktopBus is built from `store` below; a result
        // without one stands for a store that failed to open.
        store.container = test::makeMemoryContainer();
        // The app's own structures, such as NoteEntity and KRunnerMatch, can cross the bus once
        // their types are registered, so this comes before the first call.
        registerDesktopBusTypes();
        appConnection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "pellora-app"));
        clientConnection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "pellora-client"));
        // Stands in for the app's handling of an activated note: it records the activity, and the
        // tests read the note's id back out of it.
        desktopBus = std::make_unique<DesktopBus>(store, index, [this](const UserActivity& activity) {
            activities.append(activity);
        });
        QString error;
        ASSERT_TRUE(desktopBus->publish(*appConnection, &error)) << error.toStdString();
    }

    void TearDown() override
    {
        // The DesktopBus goes first, while its connection, the store and the index still exist.
        // The two handles go next, so that the disconnects by name drop the last references and
        // the connections really close before the next test uses the same names.
        desktopBus.reset();
        appConnection.reset();
        clientConnection.reset();
        QDBusConnection::disconnectFromBus("pellora-app");
        QDBusConnection::disconnectFromBus("pellora-client");
    }

    // Sends a call to the app from the other connection; the reply comes while events run.
    QDBusPendingCall send(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, path, interface, method);
        message.setArguments(args);
        // The call may wait 30 seconds for its reply. Tests that hold the GUI thread on purpose
        // have to finish holding it well within that time, or the calls end in a timeout error
        // instead of the reply they look for.
        return clientConnection->asyncCall(message, 30'000);
    }

    // Calls the app from the other connection and waits for the reply while the app serves it.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        // A blocking call would stop the thread that has to serve it. The wait is 5 seconds longer
        // than the call's own limit, so a call that gets no answer ends as an error reply the test
        // can show.
        QDBusPendingCall pending = send(path, interface, method, args);
        EXPECT_TRUE(test::processEventsUntil([&] { return pending.isFinished(); }, 35'000));
        return pending.reply();
    }

    QDBusMessage action(const QString& method, const QVariantList& args = {})
    {
        return call(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, method, args);
    }

    // Declared first and so destroyed last, after everything that talks over it.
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
    // The arguments are the text and the title. With no title given, the note is called by its
    // first line, which is why the reply names “Budget review” and leaves out “with Sam”.
    QDBusMessage reply = action("CreateNote", {"Budget review\nwith Sam", ""});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), "Saved \u201CBudget review\u201D.");

    // Three spaces count as no text: blank input is refused with the same error as an empty note
    // would deserve, and the search below still finds one note.
    reply = action("CreateNote", {"   ", ""});
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorEmptyNote);
    EXPECT_EQ(reply.errorMessage(), "There's no text to save.");

    // The test neither saves nor fills `index` before this search, so the actions search the notes
    // of the store itself. The search providers below depend on the index instead.
    reply = action("SearchNotes", {"budget"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(reply.arguments().value(0).toString(), "Found 1 note.");
    // A result line is the title, a colon and the rest of the text, joined into one line.
    EXPECT_EQ(reply.arguments().value(1).toStringList(), QStringList{"Budget review: with Sam"});

    reply = action("SuggestedNotes");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // An array of structures arrives still packed as a D-Bus argument; qdbus_cast unpacks it
    // through the types registered in SetUp.
    const auto entities = qdbus_cast<QList<NoteEntity>>(reply.arguments().value(0));
    ASSERT_EQ(entities.size(), 1);
    EXPECT_EQ(entities.front().title, "Budget review");

    reply = action("AddToNote", {entities.front().id, "Next step"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), "Added to \u201CBudget review\u201D.");
    reply = action("AddToNote", {"missing-id", "Next step"});
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorNoteNotFound);
    EXPECT_EQ(reply.errorMessage(), "That note is no longer there.");
    // The id is a valid one here, so the refusal can come from nothing but the text, a lone line
    // break.
    reply = action("AddToNote", {entities.front().id, "\n"});
    EXPECT_EQ(reply.errorName(), DesktopBusNames::errorEmptyNote);
}

TEST_F(DesktopBusTest, SearchProvidersFindAndActivateNotes)
{
    // The context takes ownership of the note; the pointer it returns is kept just to read the id
    // later.
    Note* note = store.container->mainContext().insert(std::make_unique<Note>(QString("Invoice from the plumber")));
    store.container->mainContext().insert(std::make_unique<Note>(QString("Holiday plans")));
    // The desktop's search providers look in the index, so it has to be filled by hand after the
    // inserts, or the searches below would find nothing.
    index.reindexAll(store.container->mainContext().fetch<Note>(), true);

    const QString gnome = "org.gnome.Shell.SearchProvider2";
    QDBusMessage reply = call(DesktopBusNames::searchProviderPath, gnome, "GetInitialResultSet", {QStringList{"invoice"}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{note->id()});

    // A narrower search passes the earlier results along with the new terms. The note holds both
    // “invoice” and “plumber”, so it stays in the result.
    reply = call(DesktopBusNames::searchProviderPath, gnome, "GetSubsearchResultSet",
                 {QStringList{note->id()}, QStringList{"invoice", "plumber"}});
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{note->id()});

    reply = call(DesktopBusNames::searchProviderPath, gnome, "GetResultMetas", {QStringList{note->id()}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto metas = qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0));
    ASSERT_EQ(metas.size(), 1);
    EXPECT_EQ(metas.front().value("name").toString(), "Invoice from the plumber");

    // The last argument must travel as an unsigned 32-bit number. A plain 0 would be sent as a
    // signed one, and the call would no longer match the method's signature.
    reply = call(DesktopBusNames::searchProviderPath, gnome, "ActivateResult",
                 {note->id(), QStringList{"invoice"}, QVariant::fromValue(uint(0))});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The activity is already recorded when the reply is in, so no further wait is needed.
    // Activating a result hands over the same kind of activity as the KRunner path below, and
    // spotlightNoteID reads both.
    ASSERT_EQ(activities.size(), 1);
    EXPECT_EQ(spotlightNoteID(activities.front()), note->id());

    reply = call(DesktopBusNames::krunnerPath, "org.kde.krunner1", "Match", {"plumber"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto matches = qdbus_cast<QList<KRunnerMatch>>(reply.arguments().value(0));
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.front().id, note->id());
    // The reply is not looked at, but call() still waits for it, so the second activity is there
    // to be counted on the next line.
    call(DesktopBusNames::krunnerPath, "org.kde.krunner1", "Run", {note->id(), ""});
    ASSERT_EQ(activities.size(), 2);
    EXPECT_EQ(spotlightNoteID(activities.back()), note->id());
}

TEST_F(DesktopBusTest, ASecondCopyCannotTakeTheName)
{
    auto secondConnection = QDBusConnection::connectToBus(bus.address(), "pellora-second");
    NoteSearchIndex otherIndex;
    // It shares the store but has its own index, and no activity handler, since no call is meant
    // to reach it.
    DesktopBus second(store, otherIndex, {});
    QString error;
    // The first copy, published in SetUp, still owns the service name. Publishing reports that by
    // returning false with a sentence in `error`.
    EXPECT_FALSE(second.publish(secondConnection, &error));
    EXPECT_FALSE(error.isEmpty());
    QDBusConnection::disconnectFromBus("pellora-second");
}

const QString gnome = QStringLiteral("org.gnome.Shell.SearchProvider2");
const QString krunner = QStringLiteral("org.kde.krunner1");

// Every call of the interface that takes text or lists from the bus, one step beyond its bound,
// is refused at once with the bound's sentence and changes nothing; at the bound it is served.
TEST_F(DesktopBusTest, CallsBeyondTheBoundsAreRefusedWithASentenceAndChangeNothing)
{
    Note* note = store.container->mainContext().insert(std::make_unique<Note>(QString("Invoice from the plumber")));
    // Saved before the calls, so that the single note is the known state that the check at the end
    // compares with.
    ASSERT_TRUE(store.container->mainContext().save());
    index.reindexAll(store.container->mainContext().fetch<Note>(), true);

    const QString words = QStringLiteral("A search can have at most 64 words.");
    const QString characters = QStringLiteral("A search can look for at most 1,000 characters at a time.");
    const QString ids = QStringLiteral("A call can name at most 100 notes, each by an id of at most 100 characters.");
    const QString title = QStringLiteral("A note's title can be at most 1,000 characters long.");
    const QString text = QStringLiteral("A note's text can be at most 1,000,000 characters long.");
    const QString atTextBound(1000, u'e');
    const QString pastTextBound(1001, u'e');
    // 64 terms of 1,000 characters make 64,000 characters in all, and this search is served below.
    // For a list of terms the character bound therefore applies to one term at a time, not to
    // their sum.
    const QStringList atTermBound(64, atTextBound);
    QStringList pastTermBound(65, QStringLiteral("e"));
    // The same id 101 times: repeats count towards the bound, although they name one note.
    const QStringList pastIdBound(101, note->id());
    // One id is well within the number of ids, so this list can be refused for the length of its
    // id alone.
    const QStringList longId{QString(101, u'i')};
    const QString pastNoteText(1'000'001, u't');
    // 65 single letters joined by 64 spaces are 129 characters, far below 1,000. KRunner sends one
    // string, and this one can break the bound on words but not the one on characters.
    const QString sixtyFiveWords = pastTermBound.join(u' ');

    struct Call {
        QString path;
        QString interface;
        QString method;
        QVariantList args;
        QString refusal; // empty: served
    };
    const QString actions = DesktopBusNames::actionsInterface;
    const QString actionsPath = DesktopBusNames::actionsPath;
    const QString gnomePath = DesktopBusNames::searchProviderPath;
    const QString krunnerPath = DesktopBusNames::krunnerPath;
    // A refused case breaks one bound and keeps to the others, so the sentence shows which check
    // answered. CreateNote with a title of 1,001 characters has a short text, for example, and
    // AddToNote with too long a text has the id of a real note. A new method that takes text or
    // lists from the bus belongs in this table.
    const QList<Call> calls{
        {gnomePath, gnome, "GetInitialResultSet", {pastTermBound}, words},
        {gnomePath, gnome, "GetInitialResultSet", {QStringList{pastTextBound}}, characters},
        {gnomePath, gnome, "GetInitialResultSet", {atTermBound}, {}},
        {gnomePath, gnome, "GetSubsearchResultSet", {pastIdBound, QStringList{"plumber"}}, ids},
        {gnomePath, gnome, "GetSubsearchResultSet", {QStringList{note->id()}, pastTermBound}, words},
        {gnomePath, gnome, "GetResultMetas", {pastIdBound}, ids},
        {gnomePath, gnome, "GetResultMetas", {longId}, ids},
        {krunnerPath, krunner, "Match", {pastTextBound}, characters},
        {krunnerPath, krunner, "Match", {sixtyFiveWords}, words},
        {krunnerPath, krunner, "Match", {atTextBound}, {}},
        {actionsPath, actions, "CreateNote", {"Call back", QString(1001, u't')}, title},
        {actionsPath, actions, "CreateNote", {pastNoteText, ""}, text},
        {actionsPath, actions, "AddToNote", {note->id(), pastNoteText}, text},
        {actionsPath, actions, "AddToNote", {longId.front(), "Next step"}, ids},
        {actionsPath, actions, "SearchNotes", {pastTextBound}, characters},
        {actionsPath, actions, "SearchNotes", {atTextBound}, {}},
        {actionsPath, actions, "MatchingNotes", {pastTextBound}, characters},
        {actionsPath, actions, "NoteEntities", {pastIdBound}, ids},
    };
    for (const Call& sent : calls) {
        // Method and sentence together tell the rows of one method apart when a check fails.
        SCOPED_TRACE((sent.method + u' ' + sent.refusal).toStdString());
        const QDBusMessage reply = call(sent.path, sent.interface, sent.method, sent.args);
        if (sent.refusal.isEmpty()) {
            // For a call at its bound it is enough that it was answered without an error; what a
            // search finds is tested elsewhere.
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            continue;
        }
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), DesktopBusNames::errorLimitExceeded);
        EXPECT_EQ(reply.errorMessage(), sent.refusal);
    }
    const auto notes = store.container->mainContext().fetch<Note>();
    // One CreateNote or AddToNote let through would show here, as a second note or as changed
    // text.
    ASSERT_EQ(notes.size(), 1u) << "a refused call writes nothing";
    EXPECT_EQ(notes.front()->bodyText(), "Invoice from the plumber");
}

// The calls carrying far more than the bounds allow are refused with their bounds' sentences while
// the GUI thread is busy with something else: they never reach it, nor wait for it.
TEST_F(DesktopBusTest, CallsFarBeyondTheBoundsAreRefusedWithoutTheGuiThread)
{
    // A hundred times the bounds (bench/desktop_search.cpp sends a million).
    const QStringList manyIds(10'000, QStringLiteral("n"));
    const QStringList manyTerms(10'000, QStringLiteral("e"));
    const QString longQuery(100'000, u'x');
    // The text goes just one character past its bound, unlike the lists and the query above.
    const QString longText(1'000'001, u'x');
    const QString ids = QStringLiteral("A call can name at most 100 notes, each by an id of at most 100 characters.");
    const QString words = QStringLiteral("A search can have at most 64 words.");
    const QString characters = QStringLiteral("A search can look for at most 1,000 characters at a time.");
    const QString text = QStringLiteral("A note's text can be at most 1,000,000 characters long.");
    const struct {
        QString path;
        QString interface;
        QString method;
        QVariantList args;
        QString refusal;
    } calls[] = {
        {DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, "NoteEntities", {manyIds}, ids},
        {DesktopBusNames::searchProviderPath, gnome, "GetInitialResultSet", {manyTerms}, words},
        {DesktopBusNames::searchProviderPath, gnome, "GetResultMetas", {manyIds}, ids},
        {DesktopBusNames::searchProviderPath, gnome, "GetSubsearchResultSet", {manyIds, QStringList{"e"}}, ids},
        {DesktopBusNames::krunnerPath, krunner, "Match", {longQuery}, characters},
        {DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, "CreateNote", {longText, QString()}, text},
        {DesktopBusNames::applicationPath, QStringLiteral("org.freedesktop.Application"), "Open",
         {QStringList(10'000, QStringLiteral("pellora://note/1")), QVariantMap()},
         QStringLiteral("At most 16 notes can be opened at once.")},
    };
    // All calls are sent before the first wait, so that they are on their way together while this
    // thread does nothing for them.
    std::vector<QDBusPendingCall> sent;
    for (const auto& c : calls)
        sent.push_back(send(c.path, c.interface, c.method, c.args));
    // This thread is the GUI thread: no event of its own runs while it polls.
    ASSERT_TRUE(test::pollUntil([&] {
        // Qt receives replies on a thread of its own, so isFinished() can turn true although no
        // event runs here. A call that needed the GUI thread would stay unfinished until the poll
        // gives up.
        return std::all_of(sent.begin(), sent.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    })) << "a refusal waited for the GUI thread";
    // `sent` was filled in the order of `calls`, so one index finds a reply and the refusal it
    // should carry.
    for (size_t at = 0; at < sent.size(); ++at) {
        SCOPED_TRACE(calls[at].method.toStdString());
        const QDBusMessage reply = sent[at].reply();
        EXPECT_EQ(reply.errorName(), DesktopBusNames::errorLimitExceeded);
        EXPECT_EQ(reply.errorMessage(), calls[at].refusal);
    }
    // The store is empty and no activity was recorded: neither the note to create nor the links to
    // open were acted on.
    EXPECT_TRUE(activities.isEmpty());
    EXPECT_TRUE(store.container->mainContext().fetch<Note>().empty());
}

// Many large calls at once: while the calls taken hold as much as the app takes at once, the
// others are refused with a sentence at once (they can be made again), instead of all waiting
// with their text for the GUI thread. The calls taken are carried out.
TEST_F(DesktopBusTest, LargeCallsBeyondWhatTheAppTakesAtOnceAreRefusedAsBusy)
{
    constexpr int sentCalls = 24;
    // The first line adds 7 or 8 characters: “Note 10” and its line break bring the text to
    // 999,998, below the 1,000,000 allowed. A longer first line could turn these calls into
    // refusals for their length, with another error than the one tested.
    const QString largeText(999'990, u't'); // with its first line, just within the bound
    std::vector<QDBusPendingCall> sent;
    for (int i = 0; i < sentCalls; ++i)
        sent.push_back(send(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, "CreateNote",
                            {QStringLiteral("Note %1\n").arg(i) + largeText, QString()}));
    const auto finished = [&] {
        return std::count_if(sent.begin(), sent.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    };
    // Held by the GUI thread (this one, not running its events), at most this many are taken.
    const qsizetype mostTaken = BusCalls::bytesInFlight / (largeText.size() * qsizetype(sizeof(QChar)));
    // If all 24 calls could be taken at once, the wait below would be over at zero refusals and
    // the test would show nothing.
    ASSERT_LT(mostTaken, sentCalls);
    ASSERT_TRUE(test::pollUntil([&] { return finished() >= sentCalls - mostTaken; }));
    // No event has run on this thread yet, so no note can have been created: a call that is
    // finished by now has to be a refusal.
    for (const QDBusPendingCall& call : sent) {
        if (!call.isFinished())
            continue;
        EXPECT_EQ(call.reply().errorName(), DesktopBusNames::errorBusy);
        EXPECT_EQ(call.reply().errorMessage(),
                  QStringLiteral("Pellora AI is still busy with other requests from the desktop. Try again in a moment."));
    }
    // Has to be counted before events run; after that, finished() includes the calls carried out
    // as well.
    const qsizetype refused = finished();

    // Running the events lets the GUI thread carry out the calls it was holding up. The longer
    // limit leaves time for several texts of nearly a million characters.
    ASSERT_TRUE(test::processEventsUntil([&] { return finished() == sentCalls; }, 60'000));
    qsizetype saved = 0;
    for (const QDBusPendingCall& call : sent)
        saved += call.reply().type() == QDBusMessage::ReplyMessage ? 1 : 0;
    EXPECT_EQ(saved, sentCalls - refused);
    // Without this, a budget that refused all the calls would pass the comparison above with 0 on
    // both sides.
    EXPECT_GE(saved, 1);
    EXPECT_EQ(qsizetype(store.container->mainContext().fetch<Note>().size()), saved);
    // Polled instead of read once: the reply can reach the client before the last ticket of its
    // call is dropped, and the bytes are held until then.
    EXPECT_TRUE(test::pollUntil([&] { return desktopBus->callBudget().bytesInFlight() == 0; }))
        << "every answered call gives its bytes back";
}

// A flood of small calls: while as many calls as the app takes at once are in flight (here held
// by the GUI thread, this one, which runs none of its events), each further one is refused as busy
// at once, whatever its size; the calls taken are answered once the GUI thread gets to them.
TEST_F(DesktopBusTest, SmallCallsBeyondHowManyTheAppTakesAtOnceAreRefusedAsBusy)
{
    // One short note keeps the searches small, so the number of calls is what runs out here and
    // not their bytes.
    store.container->mainContext().insert(std::make_unique<Note>(QString("Plumber invoice")));
    constexpr int beyond = 8;
    // Worked out from the app's own limit, so the test still sends 8 calls too many when that
    // limit is changed.
    const int sentCalls = BusCalls::callsInFlight + beyond;
    std::vector<QDBusPendingCall> sent;
    for (int i = 0; i < sentCalls; ++i)
        sent.push_back(send(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, "SearchNotes", {"plumber"}));
    const auto finished = [&] {
        return std::count_if(sent.begin(), sent.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    };
    ASSERT_TRUE(test::pollUntil([&] { return finished() >= beyond; }));
    // The poll stops at 8 or more, so this checks that no ninth call is finished. The calls within
    // the limit have to be waiting still, since their searches need the GUI thread.
    EXPECT_EQ(finished(), beyond) << "a call within the number was answered without the GUI thread";
    // The budget is exactly full: the calls taken hold their places, and those refused hold none.
    EXPECT_EQ(desktopBus->callBudget().callsInFlight(), BusCalls::callsInFlight);
    for (const QDBusPendingCall& call : sent) {
        if (!call.isFinished())
            continue;
        EXPECT_EQ(call.reply().errorName(), DesktopBusNames::errorBusy);
        EXPECT_EQ(call.reply().errorMessage(),
                  QStringLiteral("Pellora AI is still busy with other requests from the desktop. Try again in a moment."));
    }

    ASSERT_TRUE(test::processEventsUntil([&] { return finished() == sentCalls; }, 60'000));
    int answered = 0;
    for (const QDBusPendingCall& call : sent) {
        // The refusals are finished too and stay in `sent`; they are passed over so that just the
        // calls taken are counted.
        if (call.reply().type() != QDBusMessage::ReplyMessage)
            continue;
        ++answered;
        // Waiting in line must not cost a call its answer, so the result is checked as well as the
        // type of the reply.
        EXPECT_EQ(call.reply().arguments().value(0).toString(), "Found 1 note.");
    }
    EXPECT_EQ(answered, BusCalls::callsInFlight);
    EXPECT_TRUE(test::pollUntil([&] { return desktopBus->callBudget().callsInFlight() == 0; }))
        << "every answered call gives its place back";
}

// The note actions' searches read texts kept between calls: each answer still follows the notes
// as they are when it is asked.
TEST_F(DesktopBusTest, NoteSearchesFollowTheNotesChangesBetweenCalls)
{
    ModelContext& context = store.container->mainContext();
    // These notes are neither saved nor indexed in this test, so the searches have to see the
    // context's current records.
    Note* invoice = context.insert(std::make_unique<Note>(QString("Plumber invoice")));
    Note* plans = context.insert(std::make_unique<Note>(QString("Holiday plans")));
    QDBusMessage reply = action("SearchNotes", {"plumber"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(1).toStringList(), QStringList{"Plumber invoice"});

    plans->setBodyText(QStringLiteral("Holiday plans: call the plumber"));
    // A minute later than the other note makes the order certain: the note changed last comes
    // first in the answer, although it was inserted second.
    plans->setUpdatedAt(invoice->updatedAt().addSecs(60));
    reply = action("SearchNotes", {"plumber"});
    EXPECT_EQ(reply.arguments().value(0).toString(), "Found 2 notes.");
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(reply.arguments().value(1).toStringList(),
              (QStringList{"Holiday plans: call the plumber", "Plumber invoice"}));

    context.deleteRecord(invoice);
    // Both notes matched in the call before, so an answer from stale texts would still contain the
    // invoice. Asking through MatchingNotes shows that this method follows changes as SearchNotes
    // does.
    reply = action("MatchingNotes", {"plumber"});
    const auto entities = qdbus_cast<QList<NoteEntity>>(reply.arguments().value(0));
    ASSERT_EQ(entities.size(), 1);
    EXPECT_EQ(entities.front().id, plans->id());
}

// A search runs on the bus's worker and is answered from there: while one waits, the app goes
// on serving (here: the result metas, answered on the GUI thread), and the answers come once the
// worker gets to them.
TEST_F(DesktopBusTest, SearchesRunOnTheWorkerAndTheAppServesOtherCallsMeanwhile)
{
    Note* note = store.container->mainContext().insert(std::make_unique<Note>(QString("Invoice from the plumber")));
    store.container->mainContext().insert(std::make_unique<Note>(QString("Holiday plans")));
    ASSERT_TRUE(store.container->mainContext().save());
    index.reindexAll(store.container->mainContext().fetch<Note>(), true);

    test::Gate gate;
    // Occupies the worker with a task that waits at the gate, so the searches posted later queue
    // behind it. The task refers to the local `gate`, which has to be opened before the test ends.
    desktopBus->searchExecutor().post([&gate] { gate.wait(); });
    // Without waiting for the worker to arrive, a search could not be known to be held, and the
    // checks below would depend on timing.
    ASSERT_TRUE(gate.waitForArrival());
    // Four ways to search, two through the index and two through the note actions, are left
    // pending together so that all of them are shown to use the worker.
    QDBusPendingCall gnomeSearch = send(DesktopBusNames::searchProviderPath, gnome, "GetInitialResultSet",
                                        {QStringList{"invoice"}});
    QDBusPendingCall krunnerSearch = send(DesktopBusNames::krunnerPath, krunner, "Match", {"plumber"});
    QDBusPendingCall noteSearch = send(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, "SearchNotes",
                                       {"plumber"});
    QDBusPendingCall entitySearch = send(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface,
                                         "MatchingNotes", {"plumber"});

    // call() runs this thread's events until the metas are in, which also gives the searches sent
    // earlier their turn on the GUI thread. What keeps them unfinished is then the held worker and
    // not a busy GUI thread.
    const QDBusMessage metas = call(DesktopBusNames::searchProviderPath, gnome, "GetResultMetas", {QStringList{note->id()}});
    ASSERT_EQ(metas.type(), QDBusMessage::ReplyMessage) << metas.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<QVariantMap>>(metas.arguments().value(0)).size(), 1);
    // The searches were sent before the metas: had they run on the GUI thread, they would be in.
    for (const QDBusPendingCall* search : {&gnomeSearch, &krunnerSearch, &noteSearch, &entitySearch})
        EXPECT_FALSE(search->isFinished()) << "a search was answered while its worker was held";

    gate.open();
    // Events have to run again after the gate opens, as a search may still need the GUI thread to
    // finish its reply.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return gnomeSearch.isFinished() && krunnerSearch.isFinished() && noteSearch.isFinished()
            && entitySearch.isFinished();
    }, 35'000));
    EXPECT_EQ(gnomeSearch.reply().arguments().value(0).toStringList(), QStringList{note->id()});
    const auto matches = qdbus_cast<QList<KRunnerMatch>>(krunnerSearch.reply().arguments().value(0));
    ASSERT_EQ(matches.size(), 1);
    // A KRunner match carries the note's title as its text, while the search provider above
    // answers with ids alone.
    EXPECT_EQ(matches.front().text, "Invoice from the plumber");
    EXPECT_EQ(noteSearch.reply().arguments().value(0).toString(), "Found 1 note.");
    EXPECT_EQ(noteSearch.reply().arguments().value(1).toStringList(), QStringList{"Invoice from the plumber"});
    const auto entities = qdbus_cast<QList<NoteEntity>>(entitySearch.reply().arguments().value(0));
    ASSERT_EQ(entities.size(), 1);
    EXPECT_EQ(entities.front().id, note->id());
}

// A note that goes away while its search runs is not answered: the reply is made from the notes
// as they are when the search comes back.
TEST_F(DesktopBusTest, ANoteDeletedWhileTheSearchRunsIsLeftOut)
{
    // Both notes contain “Plumber”, so the search on the worker matches two. Just the deletion
    // below can bring the answer down to one.
    Note* kept = store.container->mainContext().insert(std::make_unique<Note>(QString("Plumber, second visit")));
    Note* gone = store.container->mainContext().insert(std::make_unique<Note>(QString("Plumber invoice")));
    ASSERT_TRUE(store.container->mainContext().save());

    test::Gate gate;
    desktopBus->searchExecutor().post([&gate] { gate.wait(); });
    // The worker has to be held before the search is sent, or the search might be answered before
    // the note is deleted.
    ASSERT_TRUE(gate.waitForArrival());
    QDBusPendingCall search = send(DesktopBusNames::actionsPath, DesktopBusNames::actionsInterface, "SearchNotes",
                                   {"plumber"});
    // Calls from one connection are served in order: once this one is answered, the search has
    // taken its copy of the notes.
    ASSERT_EQ(action("SuggestedNotes").type(), QDBusMessage::ReplyMessage);
    // Deleted between the copy and the search: the worker still finds the note in its copy, and an
    // answer made from that alone would say that 2 notes were found.
    store.container->mainContext().deleteRecord(gone);
    gate.open();
    ASSERT_TRUE(test::processEventsUntil([&] { return search.isFinished(); }, 35'000));
    EXPECT_EQ(search.reply().arguments().value(0).toString(), "Found 1 note.");
    // The note has a single line, so its result line is the same as its text.
    EXPECT_EQ(search.reply().arguments().value(1).toStringList(), QStringList{kept->bodyText()});
}

TEST_F(DesktopBusTest, TheReadyMadeShortcutsAreListedWithTheAppsNameInTheirPhrases)
{
    const QDBusMessage reply = action("ListShortcuts");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto listed = qdbus_cast<QList<PublishedShortcut>>(reply.arguments().value(0));
    // The bus's description of the object, as XML, is compared with the list below, so that a
    // shortcut cannot name a method the interface does not offer.
    const QString interface = call(DesktopBusNames::actionsPath, "org.freedesktop.DBus.Introspectable", "Introspect", {})
                                  .arguments()
                                  .value(0)
                                  .toString();
    // Order counts as well as content, since the lists are compared position by position. Renaming
    // a method, a phrase or an icon in the app means changing it here too.
    const QList<PublishedShortcut> expected{
        {"CreateNote", "Create Note",
         {"Create a note in Pellora AI", "Save a note in Pellora AI", "Add a note to Pellora AI"},
         "Save Text as Note", "note.text.badge.plus", "document-new"},
        {"AddToNote", "Add to Note", {"Add to a note in Pellora AI", "Add to my Pellora AI note"}, "Add to Note",
         "text.append", "list-add"},
        {"SearchNotes", "Search Notes", {"Search Pellora AI", "Search my notes in Pellora AI"}, "Search Notes",
         "magnifyingglass", "edit-find"},
    };
    // Stops the test on a different size, as the loop reads `listed` at the positions of
    // `expected`.
    ASSERT_EQ(listed.size(), expected.size());
    for (qsizetype at = 0; at < expected.size(); ++at) {
        SCOPED_TRACE(expected[at].method.toStdString());
        EXPECT_EQ(listed[at], expected[at]);
        // The closing quote and bracket are part of the search, so a method whose name just begins
        // the same way does not count.
        EXPECT_TRUE(interface.contains("<method name=\"" + expected[at].method + "\">")) << "names a method it has";
    }
}

// A store that failed to open still answers every action, with the store's own sentence.
TEST(DesktopBusWithoutStore, EveryActionAnswersWithTheStoresSentence)
{
    // Set up by hand instead of through DesktopBusTest, whose SetUp puts a working container into
    // the store.
    test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    registerDesktopBusTypes();
    const QString sentence = QStringLiteral("Your notes couldn't be opened: the file is damaged.");
    // No container, but an error with its sentence: this is what DesktopBus gets when the store
    // cannot be opened. The sentence is made up here, so a reply that carries it must have taken
    // it from this error.
    const ModelContainerResult failed{nullptr, StoreError(sentence, StoreFailure::damaged)};
    NoteSearchIndex index;
    DesktopBus desktopBus(failed, index, {});
    auto app = QDBusConnection::connectToBus(bus.address(), "pellora-app-without-store");
    auto client = QDBusConnection::connectToBus(bus.address(), "pellora-client-without-store");
    // Publishing has to succeed without a store, or the desktop would find no service and could
    // not be told why its notes are missing.
    ASSERT_TRUE(desktopBus.publish(app));

    // The arguments are good ones: with an open store, “Buy milk” would be saved. No id can be
    // looked up here, so even “some-id” has to give the store's error and not the one for a
    // missing note.
    const QList<QPair<QString, QVariantList>> calls{
        {"CreateNote", {"Buy milk", ""}}, {"SearchNotes", {"milk"}}, {"AddToNote", {"some-id", "more"}},
        {"NoteEntities", {QStringList{"some-id"}}}, {"MatchingNotes", {"milk"}}, {"SuggestedNotes", {}},
    };
    for (const auto& [method, args] : calls) {
        SCOPED_TRACE(method.toStdString());
        QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::actionsPath,
                                                              DesktopBusNames::actionsInterface, method);
        message.setArguments(args);
        QDBusPendingCall pending = client.asyncCall(message, 30'000);
        // A call without an answer ends the test here, because the checks below read the reply.
        ASSERT_TRUE(test::processEventsUntil([&] { return pending.isFinished(); }, 35'000));
        EXPECT_EQ(pending.reply().errorName(), DesktopBusNames::errorStoreUnavailable);
        EXPECT_EQ(pending.reply().errorMessage(), sentence);
    }
    // Connections are kept by name for the whole process, so this test uses names of its own and
    // removes them when it is done.
    QDBusConnection::disconnectFromBus("pellora-app-without-store");
    QDBusConnection::disconnectFromBus("pellora-client-without-store");
}

} // namespace
} // namespace pellora
