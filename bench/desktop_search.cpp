// The desktop's search and actions against the app's GUI thread: one big call from another
// program on the session bus (GNOME Shell's search provider, KRunner, the note actions) over 1,000
// notes of about 1,000 characters in an in-memory store. Counters:
//   gui_stall_ms  the longest the app's event loop went without a turn while the call ran (a 1 ms
//                 timer's lateness): how long the window froze;
//   answer_ms     from the call to its answer (a result or a refusal).
// The cases:
//   BM_ManyTerms          GetInitialResultSet with 2,000 terms ("e", found in every note)
//   BM_LongTerm           GetInitialResultSet with one term of 1,000,000 characters
//   BM_LongKRunnerQuery   KRunner Match with 2,000 words of one letter
//   BM_LargestAllowed     GetInitialResultSet with 64 terms of 1,000 characters (within the bounds)
//   BM_SearchAfterLongTitle  CreateNote with a 1,000,000-character title, then an ordinary
//                         one-word search (only the search is measured)
//   BM_MillionIds         NoteEntities with 1,000,000 note ids
//   BM_MillionTerms       GetInitialResultSet with 1,000,000 terms
//   BM_ConcurrentLargeNotes  100 CreateNote calls at once, each with a text at the
//                         1,000,000-character bound; also counts the calls saved and refused as
//                         busy and the process's memory: rss_before_MB, peak_rss_MB
//   BM_SearchFlood        2,000 note action searches (SearchNotes) sent at once over 3,000 notes
//                         (the notes above, and more added first); also counts the calls
//                         answered and refused as busy, and gui_thread_ms: the GUI thread's own
//                         processor time until every answer is in
#include "integrations/DesktopBus.h"
#include "integrations/DesktopBusTypes.h"
#include "integrations/NoteSearchIndex.h"
#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "support/PrivateBus.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <thread>

#include <time.h>

namespace {

using namespace pellora;

constexpr int kNotes = 1000;

struct World {
    World()
    {
        registerDesktopBusTypes();
        store = ModelContainer::create(appEntities(), StoreConfiguration{true, {}});
        ModelContext& context = store.container->mainContext();
        QRandomGenerator random(11);
        for (int i = 0; i < kNotes; ++i)
            context.insert(std::make_unique<Note>(bench::randomWords(random, 150), QStringLiteral("Note %1").arg(i)));
        context.save();
        index.reindexAll(context.fetch<Note>(), true);
        app = QDBusConnection::connectToBus(bus.address(), QStringLiteral("bench-app"));
        desktopBus = std::make_unique<DesktopBus>(store, index, [](const UserActivity&) {});
        QString error;
        if (!desktopBus->publish(app, &error))
            qFatal("The bench could not publish on its bus: %s", qPrintable(error));
    }

    test::PrivateBus bus;
    ModelContainerResult store;
    NoteSearchIndex index;
    QDBusConnection app{QString()};
    std::unique_ptr<DesktopBus> desktopBus;
};

World& world()
{
    static World shared;
    return shared;
}

struct Measured {
    double stallMs = 0;
    double answerMs = 0;
    bool refused = false;
    int saved = 0;
    int busy = 0;
};

// Sends `messages` at once from a client thread and turns the app's event loop until every
// answer is in.
Measured measureAll(const QList<QDBusMessage>& messages)
{
    Measured measured;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        measured.stallMs = std::max(measured.stallMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    const QString address = world().bus.address();
    std::thread client([&] {
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("bench-client"));
        QElapsedTimer answer;
        answer.start();
        QList<QDBusPendingCall> pending;
        for (const QDBusMessage& message : messages)
            pending.append(connection.asyncCall(message, 3'600'000));
        for (QDBusPendingCall& call : pending) {
            call.waitForFinished();
            const QDBusMessage reply = call.reply();
            measured.saved += reply.type() == QDBusMessage::ReplyMessage ? 1 : 0;
            measured.busy += reply.errorName() == DesktopBusNames::errorBusy ? 1 : 0;
            measured.refused = measured.refused || reply.type() != QDBusMessage::ReplyMessage;
        }
        measured.answerMs = double(answer.nsecsElapsed()) / 1e6;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    sinceTick.start();
    ticker.start();
    loop.exec();
    client.join();
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
    return measured;
}

// Sends `message` from a client thread and turns the app's event loop until the answer is in.
Measured measure(const QDBusMessage& message)
{
    return measureAll({message});
}

QDBusMessage gnomeSearch(const QStringList& terms)
{
    QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::searchProviderPath,
                                                          QStringLiteral("org.gnome.Shell.SearchProvider2"),
                                                          QStringLiteral("GetInitialResultSet"));
    message.setArguments({terms});
    return message;
}

void report(benchmark::State& state, const Measured& measured)
{
    state.SetIterationTime(measured.answerMs / 1000);
    state.counters["gui_stall_ms"] = measured.stallMs;
    state.counters["answer_ms"] = measured.answerMs;
    state.counters["refused"] = measured.refused ? 1 : 0;
}

void BM_ManyTerms(benchmark::State& state)
{
    world();
    const QStringList terms(2'000, QStringLiteral("e"));
    for (auto _ : state)
        report(state, measure(gnomeSearch(terms)));
}
BENCHMARK(BM_ManyTerms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongTerm(benchmark::State& state)
{
    world();
    const QStringList terms{QString(1'000'000, u'x')};
    for (auto _ : state)
        report(state, measure(gnomeSearch(terms)));
}
BENCHMARK(BM_LongTerm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LongKRunnerQuery(benchmark::State& state)
{
    world();
    QString query;
    for (int i = 0; i < 2'000; ++i)
        query += QStringLiteral("e ");
    QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::krunnerPath,
                                                          QStringLiteral("org.kde.krunner1"), QStringLiteral("Match"));
    message.setArguments({query});
    for (auto _ : state)
        report(state, measure(message));
}
BENCHMARK(BM_LongKRunnerQuery)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LargestAllowed(benchmark::State& state)
{
    world();
    QStringList terms;
    for (int i = 0; i < 64; ++i)
        terms.append(QString(1'000, QChar(u'a' + i % 26)));
    for (auto _ : state)
        report(state, measure(gnomeSearch(terms)));
}
BENCHMARK(BM_LargestAllowed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SearchAfterLongTitle(benchmark::State& state)
{
    World& shared = world();
    QDBusMessage create = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::actionsPath,
                                                         DesktopBusNames::actionsInterface, QStringLiteral("CreateNote"));
    create.setArguments({QStringLiteral("A note with a very long title"), QString(1'000'000, u't')});
    measure(create);
    // The main window re-indexes after a change; here the index follows at once.
    shared.index.reindexAll(shared.store.container->mainContext().fetch<Note>(), true);
    for (auto _ : state)
        report(state, measure(gnomeSearch({QStringLiteral("budget")})));
}
BENCHMARK(BM_SearchAfterLongTitle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MillionIds(benchmark::State& state)
{
    world();
    QDBusMessage message = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::actionsPath,
                                                          DesktopBusNames::actionsInterface, QStringLiteral("NoteEntities"));
    message.setArguments({QStringList(1'000'000, QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"))});
    for (auto _ : state)
        report(state, measure(message));
}
BENCHMARK(BM_MillionIds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MillionTerms(benchmark::State& state)
{
    world();
    const QStringList terms(1'000'000, QStringLiteral("e"));
    for (auto _ : state)
        report(state, measure(gnomeSearch(terms)));
}
BENCHMARK(BM_MillionTerms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConcurrentLargeNotes(benchmark::State& state)
{
    world();
    QList<QDBusMessage> creates;
    for (int i = 0; i < 100; ++i) {
        QDBusMessage create = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::actionsPath,
                                                             DesktopBusNames::actionsInterface, QStringLiteral("CreateNote"));
        create.setArguments({QStringLiteral("Large %1\n").arg(i) + QString(999'980, u'w'), QString()});
        creates.append(create);
    }
    for (auto _ : state) {
        const double before = bench::resetPeakMemory();
        const Measured measured = measureAll(creates);
        report(state, measured);
        state.counters["rss_before_MB"] = before;
        state.counters["peak_rss_MB"] = bench::statusMegabytes("VmHWM:");
        state.counters["saved"] = measured.saved;
        state.counters["busy"] = measured.busy;
    }
}
BENCHMARK(BM_ConcurrentLargeNotes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SearchFlood(benchmark::State& state)
{
    World& shared = world();
    ModelContext& context = shared.store.container->mainContext();
    QRandomGenerator random(12);
    while (context.fetchCount<Note>() < 3000)
        context.insert(std::make_unique<Note>(bench::randomWords(random, 150), QStringLiteral("More")));
    context.save();
    QList<QDBusMessage> searches;
    for (int i = 0; i < 2000; ++i) {
        QDBusMessage search = QDBusMessage::createMethodCall(DesktopBusNames::service, DesktopBusNames::actionsPath,
                                                             DesktopBusNames::actionsInterface, QStringLiteral("SearchNotes"));
        search.setArguments({i % 2 == 0 ? QStringLiteral("budget") : QStringLiteral("garden kitchen")});
        searches.append(search);
    }
    for (auto _ : state) {
        const double before = bench::threadCpuMilliseconds();
        const Measured measured = measureAll(searches);
        state.counters["gui_thread_ms"] = bench::threadCpuMilliseconds() - before;
        report(state, measured);
        state.counters["answered"] = measured.saved;
        state.counters["busy"] = measured.busy;
    }
}
BENCHMARK(BM_SearchFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (test::PrivateBus().address().isEmpty()) {
        std::fputs("dbus-daemon is not installed\n", stderr);
        return 1;
    }
    return bench::runBenchmarks(argc, argv);
}
