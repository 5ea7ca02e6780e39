// Cold start of the app: from starting a fresh process to the first painted main window, with
// 10,000 notes in the store (about 30,000 chunks), and the memory of the idle app afterwards.
// Each measured start is a new process under a private HOME, so nothing is warm but the
// operating system's file cache.
//   BM_RealAppToPaintedList   the app's own binary, started as a user starts it: wall time from
//                             exec to the main window painted with its note list (the app logs
//                             that moment when asked to), target under 0.5 s. Counters: the
//                             rows listed, resident memory and page faults at the paint, and
//                             the time and resident memory once the app has settled (its
//                             processor time standing still for half a second).
//   BM_ColdStartToFirstPaint  this benchmark's copy of the start-up (store, services, window)
//                             to the first painted main window. Counters: where the time goes
//                             (process and Qt set-up, opening the store, services, window,
//                             painting), the retrieval warm-up after the paint, and the
//                             resident memory of the idle app once that warm-up is done.
// QT_QPA_PLATFORM decides where the window is painted: offscreen unless set (run the benchmark
// under xvfb-run with QT_QPA_PLATFORM=xcb to include the X connection).
#include "app/AppServices.h"
#include "app/views/FirstPaint.h"
#include "app/views/MainWindow.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/Settings.h"
#include "base/HugeHeapPages.h"
#include "chat/StoreNoteRetrieval.h"
#include "store/AppEntities.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SharedStore.h"
#include "store/chunking/ChunkingService.h"

#include "BenchSupport.h"
#include "ProseLibrary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace pellora;

constexpr int noteCount = 10'000;

QString g_home;

// 10,000 notes of about 2,500 characters of prose with a title and a tag, chunked and saved.
int makeStore()
{
    QCoreApplication app(*new int(1), new char*[1] {const_cast<char*>("make-store")});
    bench::setAppNames();
    const QString path = defaultStorePath();
    auto result = ModelContainer::create(appEntities(), StoreConfiguration {false, path});
    if (!result.isOpen())
        return 1;
    Settings::shared().setHasCompletedOnboarding(true);
    ModelContext& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    bench::insertProseNotes(context, noteCount, 20241216);
    return context.save() ? 0 : 1;
}

long residentKilobytes()
{
    return static_cast<long>(bench::statusMegabytes("VmRSS:") * 1024);
}

// This environment with the home and XDG data and settings folders in the benchmark's own home.
QProcessEnvironment privateHomeEnvironment()
{
    return bench::privateHome(g_home);
}

// The app's start-up as main() runs it, with the time of each step on stdout.
int startApp(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    bench::setAppNames();
    QApplication::setQuitOnLastWindowClosed(false);
    const qint64 qtReady = clock.elapsed();
    Settings& settings = Settings::shared();
    settings.setHasCompletedOnboarding(true);
    Announcer announcer;
    (void)sharedModelContainer();
    const qint64 storeOpen = clock.elapsed();
    DefaultServiceFactory factory([] {});
    AppServices services(settings, factory, false);
    const qint64 servicesReady = clock.elapsed();
    WindowManager windows(services, {}, announcer, false, [] {});
    MainWindow* window = windows.newMainWindow();
    const qint64 windowShown = clock.elapsed();
    afterFirstPaint(*window, [&] {
        const qint64 painted = clock.elapsed();
        std::printf("painted %lld qt %lld store %lld services %lld window %lld rss %ld\n", static_cast<long long>(painted),
                    static_cast<long long>(qtReady), static_cast<long long>(storeOpen - qtReady),
                    static_cast<long long>(servicesReady - storeOpen), static_cast<long long>(windowShown - servicesReady),
                    residentKilobytes());
        std::fflush(stdout);
        QElapsedTimer warm;
        warm.start();
        services.warmUpRetrieval();
        // The warm-up ends on the event loop; the app is idle once its slices stop coming.
        auto* poll = new QTimer(&app);
        const auto* retrieval = dynamic_cast<const StoreNoteRetrieval*>(services.noteRetrieval().get());
        QObject::connect(poll, &QTimer::timeout, &app, [warm, poll, retrieval]() {
            if (retrieval != nullptr && retrieval->index().isWarmingUp())
                return;
            poll->stop();
            QTimer::singleShot(1000, [warm] {
                std::printf("warm %lld rss %ld\n", static_cast<long long>(warm.elapsed() - 1000), residentKilobytes());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
        poll->start(20);
    });
    return QApplication::exec();
}

void BM_ColdStartToFirstPaint(benchmark::State& state)
{
    double qt = 0, store = 0, services = 0, window = 0, paint = 0, warm = 0, rss = 0, paintRss = 0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = privateHomeEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), g_home + QStringLiteral("/.cache"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The heap the app's executable asks for before it starts.
        const QByteArray current = "GLIBC_TUNABLES=" + env.value(QStringLiteral("GLIBC_TUNABLES")).toUtf8();
        const char* const currentEnvironment[] = {env.contains(QStringLiteral("GLIBC_TUNABLES")) ? current.constData() : nullptr, nullptr};
        if (char* tunables = HugeHeapPages::entryAskingForThem(currentEnvironment)) {
            env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromUtf8(tunables + std::strlen("GLIBC_TUNABLES=")));
            std::free(tunables);
        }
        child.setProcessEnvironment(env);
        const auto started = std::chrono::steady_clock::now();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-app")});
        if (!child.waitForReadyRead(30'000)) {
            state.SkipWithError("the app did not paint");
            return;
        }
        const auto painted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(painted - started).count());
        child.waitForFinished(120'000);
        long long p = 0, q = 0, s = 0, v = 0, w = 0, warmMs = 0;
        long kb = 0, paintKb = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            std::sscanf(line.constData(), "painted %lld qt %lld store %lld services %lld window %lld rss %ld", &p, &q, &s,
                        &v, &w, &paintKb);
            std::sscanf(line.constData(), "warm %lld rss %ld", &warmMs, &kb);
        }
        qt += q, store += s, services += v, window += w, paint += p - q - s - v - w, warm += warmMs, rss += kb, paintRss += paintKb;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["qt_setup_ms"] = qt / n;
    state.counters["store_open_ms"] = store / n;
    state.counters["services_ms"] = services / n;
    state.counters["window_ms"] = window / n;
    state.counters["first_paint_ms"] = paint / n;
    state.counters["warm_up_after_paint_ms"] = warm / n;
    state.counters["rss_at_paint_MB"] = paintRss / n / 1024.0;
    state.counters["idle_rss_MB"] = rss / n / 1024.0;
}
// The fields of /proc/<pid>/stat after the command's closing parenthesis, numbered as proc(5) does.
std::vector<qint64> processStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    std::vector<qint64> fields(3, 0); // 1 pid, 2 comm: not kept
    for (const QByteArray& field : line.mid(close + 2).split(' '))
        fields.push_back(field.toLongLong());
    return fields;
}

double processMegabytes(qint64 pid, const char* key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The app's binary of this build, or the one PELLORA_APP names (to time two builds side by side).
QString appBinary()
{
    const QString chosen = qEnvironmentVariable("PELLORA_APP");
    return chosen.isEmpty() ? QStringLiteral(PELLORA_APP_BINARY) : chosen;
}

void BM_RealAppToPaintedList(benchmark::State& state)
{
    double rows = 0, paintRss = 0, faults = 0, paintCpu = 0, settled = 0, settledRss = 0, peakRss = 0, beforeMain = 0;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    for (auto _ : state) {
        QProcess app;
        QProcessEnvironment env = privateHomeEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), g_home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pellora.app.startup.info=true"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setReadChannel(QProcess::StandardError);
        const auto started = std::chrono::steady_clock::now();
        app.start(appBinary(), {});
        QByteArray log;
        qsizetype at = -1;
        while ((at = log.indexOf("first paint after")) < 0) {
            if (!app.waitForReadyRead(30'000)) {
                state.SkipWithError("the app did not paint");
                return;
            }
            log += app.readAllStandardError();
        }
        // The line may arrive in pieces: the count of rows ends it.
        while (log.indexOf('\n', at) < 0 && app.waitForReadyRead(5'000))
            log += app.readAllStandardError();
        const auto painted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(painted - started).count());
        const qint64 pid = app.processId();
        paintRss += processMegabytes(pid, "VmRSS:");
        const auto atPaint = processStat(pid);
        if (atPaint.size() > 12)
            faults += static_cast<double>(atPaint[10] + atPaint[12]);
        // Processor time (user and system) up to the paint: what the start costs, less swayed by
        // the machine's load than the wall-clock time.
        if (atPaint.size() > 15)
            paintCpu += static_cast<double>(atPaint[14] + atPaint[15]) * 1000.0 / static_cast<double>(ticksPerSecond);
        int listed = 0;
        long long sinceMain = 0, sinceProcessStart = -1;
        std::sscanf(log.constData() + log.indexOf("first paint after"),
                    "first paint after %lld ms, %d rows listed, %lld ms since the process started", &sinceMain, &listed,
                    &sinceProcessStart);
        rows += listed;
        // What the app's own clock does not see: the kernel and the loader before main().
        if (sinceProcessStart >= sinceMain)
            beforeMain += double(sinceProcessStart - sinceMain);

        // Settled: the process's processor time stands still (under 10 ms) for half a second.
        qint64 lastCpu = -1;
        auto quietSince = std::chrono::steady_clock::now();
        for (;;) {
            const auto stat = processStat(pid);
            if (stat.size() <= 15)
                break;
            const qint64 cpu = stat[14] + stat[15];
            const auto now = std::chrono::steady_clock::now();
            if (lastCpu < 0 || (cpu - lastCpu) * 1000 / ticksPerSecond >= 10) {
                lastCpu = cpu;
                quietSince = now;
            } else if (now - quietSince >= std::chrono::milliseconds(500)) {
                break;
            }
            if (now - started > std::chrono::seconds(60))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        settled += std::chrono::duration<double, std::milli>(quietSince - started).count();
        settledRss += processMegabytes(pid, "VmRSS:");
        peakRss += processMegabytes(pid, "VmHWM:");
        app.terminate();
        if (!app.waitForFinished(30'000))
            app.kill();
        app.waitForFinished(5'000);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows_listed"] = rows / n;
    state.counters["rss_at_paint_MB"] = paintRss / n;
    state.counters["page_faults_at_paint"] = faults / n;
    state.counters["cpu_ms_at_paint"] = paintCpu / n;
    state.counters["before_main_ms"] = beforeMain / n;
    state.counters["settled_ms"] = settled / n;
    state.counters["settled_rss_MB"] = settledRss / n;
    state.counters["peak_rss_MB"] = peakRss / n;
}
BENCHMARK(BM_RealAppToPaintedList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_ColdStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--make-store") == 0)
        return makeStore();
    if (argc == 2 && std::strcmp(argv[1], "--start-app") == 0)
        return startApp(argc, argv);

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    g_home = home.path();
    std::fprintf(stderr, "making a store of %d notes…\n", noteCount);
    if (!pellora::bench::runSelf({QStringLiteral("--make-store")}, privateHomeEnvironment())) {
        std::fprintf(stderr, "could not make the benchmark store\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
