// The window's longest stall while a user does something heavy: the app as main() composes its
// main window (sidebar, note list, note pane), offscreen, on a store of 10,000 notes, driven by
// posted mouse and key events as a user's would arrive. A 1 ms timer runs on the GUI thread
// throughout; the longest gap between two of its ticks is the longest time the window could not
// answer (paint, take a key). Each action runs in a fresh process once the start-up's warm-up is
// over, so one action's leftovers do not land on the next.
//   BM_LongestStall/open            from the first paint until the retrieval warm-up is done
//                                   (counter store_open_ms: the one-off before the first paint)
//   BM_LongestStall/sidebar         clicks through All Notes, Starred, Pinned, a tag, All Notes
//   BM_LongestStall/search          types "meeting" into the search field, then erases "ting"
//   BM_LongestStall/open_large_note selects the note of about 5 MB
//   BM_LongestStall/type_large_note types a sentence at the end of that note
// Counters: max_stall_ms (the longest gap less the timer's 1 ms), worst_step_ms (per step: from
// posting its events until the window has nothing left to do), action_ms.
// Goal: no stall over 50 ms except the store's one-off open, a keystroke and a sidebar switch
// under 16 ms.
#include "app/AppServices.h"
#include "app/MainWindowModel.h"
#include "app/views/FirstPaint.h"
#include "app/views/MainContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/NoteListColumn.h"
#include "app/views/SidebarView.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/Settings.h"
#include "chat/StoreNoteRetrieval.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "store/AppSchema.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SharedStore.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"

#include "BenchSupport.h"
#include "ProseLibrary.h"
#include "LargeBody.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using namespace pellora;

constexpr int noteCount = 10'000;
const QString largeNoteTitle = QStringLiteral("Large quarterly review");

QString g_home;

// 10,000 notes of about 2,500 characters, over two years of edits, a tenth pinned, a fifth
// starred, each with a tag; and one note of about 5 MB, edited last.
int makeStore()
{
    QCoreApplication app(*new int(1), new char*[1] {const_cast<char*>("make-store")});
    bench::setAppNames();
    auto result = ModelContainer::create(appSchema(), StoreConfiguration {false, defaultStorePath()});
    if (!result.isOpen())
        return 1;
    ModelContext& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bench::insertProseNotes(context, noteCount, 20241217, [&](Note& note, int i) {
        note.setPinned(i % 10 == 0);
        note.setStarred(i % 5 == 0);
        const QDateTime at = now.addSecs(-qint64(i) * 6300 - 60);
        note.setCreatedAt(at);
        note.setUpdatedAt(at);
    });
    Note* large = context.insert(std::make_unique<Note>(QString(), largeNoteTitle));
    if (storeAttributedText(*large, bench::largeBody()))
        return 1;
    large->setUpdatedAt(now);
    return context.save() ? 0 : 1;
}

QProcessEnvironment privateHomeEnvironment()
{
    QProcessEnvironment env = bench::privateHome(g_home);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The longest gap between two ticks of a 1 ms timer on this thread, and per step the time from
// its start until the event loop had gone quiet again.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_timer.start();
    }
    // A step begins: its time runs until the first tick that comes on time.
    void beginStep()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_inStep) // the previous step kept the loop busy until this one was due
            endStep(now - m_stepStart);
        m_stepStart = now;
        m_inStep = true;
    }
    double worstGapMs() const { return m_worst / 1e6; }
    // Each step's time, in order (stderr, for a look at which step stalls).
    QString stepsMs() const
    {
        QStringList steps;
        for (qint64 step : m_steps)
            steps << QString::number(step / 1e6, 'f', 1);
        return steps.join(u' ');
    }
    double worstStepMs() const { return m_worstStep / 1e6; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    void endStep(qint64 length)
    {
        m_worstStep = std::max(m_worstStep, length);
        m_steps.push_back(length);
        m_inStep = false;
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        m_worst = std::max(m_worst, gap - 1'000'000);
        if (m_inStep && gap < 3'000'000 && now - m_stepStart > 2'000'000)
            endStep(m_last - m_stepStart);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_stepStart = 0;
    qint64 m_worstStep = 0;
    std::vector<qint64> m_steps;
    bool m_inStep = false;
};

void postClick(QWidget* widget, const QPoint& at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* widget, int key, const QString& text)
{
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

QTreeWidgetItem* sidebarRow(QTreeWidget* tree, const QString& label)
{
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if ((*it)->text(0) == label)
            return *it;
    return nullptr;
}

// Steps run one after another, `pause` ms apart; then `done` runs.
void runSteps(StallMeter& meter, std::vector<std::function<void()>> steps, int pause, std::function<void()> done)
{
    auto remaining = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto index = std::make_shared<std::size_t>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [&meter, remaining, index, next, pause, done] {
        if (*index == remaining->size()) {
            QTimer::singleShot(pause, done);
            return;
        }
        meter.beginStep();
        (*remaining)[(*index)++]();
        QTimer::singleShot(pause, *next);
    };
    (*next)();
}

int runAction(int argc, char** argv, const QString& action)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    bench::setAppNames();
    QApplication::setQuitOnLastWindowClosed(false);
    Settings& settings = Settings::shared();
    settings.setHasCompletedOnboarding(true);
    Announcer announcer;
    DefaultServiceFactory factory([] {});
    AppServices services(settings, factory, false);
    WindowContents contents;
    contents.mainContent = [&announcer](const MainContentContext& context) -> QWidget* {
        ChatViewModel* chat = &context.services.chatViewModel();
        auto notePane = [chat, &announcer, &services = context.services](const NotePaneContext& pane) -> QWidget* {
            NotePaneHooks hooks;
            hooks.chat = chat;
            hooks.announcer = &announcer;
            hooks.photoRunner = services.photoRunner();
            addNoteSheets(hooks, pane.context);
            return NotePane::create(NotePaneInputs {pane.context, pane.noteId, pane.startsFocused, pane.onDelete,
                                                    pane.onSelectNote, pane.onCreateSubNote},
                                    std::move(hooks));
        };
        return new MainContentView(context, &context.services.noteSearchIndex(), notePane);
    };
    WindowManager windows(services, contents, announcer, false, [] {});
    MainWindow* window = windows.newMainWindow();
    auto* content = qobject_cast<MainContentView*>(window->shownContent());
    if (content == nullptr) {
        std::fprintf(stderr, "the main window shows no notes\n");
        return 1;
    }
    StallMeter meter;
    auto report = [&meter, window](double storeOpen) {
        // PELLORA_BENCH_SCREENSHOT=<file.png>: what the window showed at the end.
        if (const QString shot = qEnvironmentVariable("PELLORA_BENCH_SCREENSHOT"); !shot.isEmpty())
            window->grab().save(shot);
        std::printf("stall %.2f step %.2f action %.1f store %.1f\n", meter.worstGapMs(), meter.worstStepMs(),
                    meter.elapsedMs(), storeOpen);
        std::fprintf(stderr, "steps (ms): %s\n", qPrintable(meter.stepsMs()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    const auto* retrieval = dynamic_cast<const StoreNoteRetrieval*>(services.noteRetrieval().get());
    auto whenWarm = [retrieval](std::function<void()> then) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, retrieval, then] {
            if (retrieval != nullptr && retrieval->index().isWarmingUp())
                return;
            poll->deleteLater();
            QTimer::singleShot(300, then);
        });
        poll->start(20);
    };

    afterFirstPaint(*window, [&] {
        const double painted = double(clock.elapsed());
        services.warmUpRetrieval();
        if (action == QLatin1String("open")) {
            meter.start();
            whenWarm([&report, painted] { report(painted); });
            return;
        }
        whenWarm([&] {
            MainWindowModel& model = content->model();
            std::vector<std::function<void()>> steps;
            int pause = 300;
            if (action == QLatin1String("sidebar")) {
                // A starred note is open, as a user's usually is.
                for (Note* note : model.activeNotes())
                    if (note->starred() && note->parentNote() == nullptr) {
                        model.selectNote(note->id());
                        break;
                    }
                auto* tree = content->sidebar()->findChild<QTreeWidget*>();
                const QString tag = model.tagCounts().empty() ? QStringLiteral("All Notes") : model.tagCounts().front().name;
                for (const QString& label : {QStringLiteral("Starred"), QStringLiteral("Pinned"), tag,
                                             QStringLiteral("All Notes"), QStringLiteral("Starred"),
                                             QStringLiteral("All Notes")}) {
                    steps.push_back([tree, label] {
                        if (QTreeWidgetItem* row = sidebarRow(tree, label))
                            postClick(tree->viewport(), tree->visualItemRect(row).center());
                    });
                }
            } else if (action == QLatin1String("search")) {
                QLineEdit* field = content->searchField();
                field->setFocus();
                pause = 150;
                for (QChar c : QStringLiteral("meeting"))
                    steps.push_back([field, c] { postKey(field, Qt::Key_A + (c.unicode() - 'a'), QString(c)); });
                for (int i = 0; i < 4; ++i)
                    steps.push_back([field] { postKey(field, Qt::Key_Backspace, {}); });
            } else if (action == QLatin1String("open_large_note") || action == QLatin1String("type_large_note")) {
                QString largeId;
                for (Note* note : model.activeNotes())
                    if (note->displayTitle() == largeNoteTitle)
                        largeId = note->id();
                if (action == QLatin1String("open_large_note")) {
                    steps.push_back([&model, largeId] { model.selectNote(largeId); });
                    pause = 2000;
                } else {
                    model.selectNote(largeId);
                    pause = 100;
                    steps.push_back([content] {
                        auto editors = content->detail()->findChildren<QTextEdit*>();
                        for (QTextEdit* editor : editors) {
                            if (editor->isReadOnly() || !editor->isVisible())
                                continue;
                            editor->setFocus();
                            editor->moveCursor(QTextCursor::End);
                        }
                    });
                    for (QChar c : QStringLiteral("a quick word"))
                        steps.push_back([content, c] {
                            if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == content->window())
                                postKey(focus, c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a'), QString(c));
                        });
                }
            } else {
                std::fprintf(stderr, "no action %s\n", qPrintable(action));
                QCoreApplication::exit(2);
                return;
            }
            // The note selected above has its pane loaded before the clock starts.
            const bool noteOpened = action == QLatin1String("type_large_note") || action == QLatin1String("sidebar");
            QTimer::singleShot(noteOpened ? 3000 : 0, [&meter, steps, pause, &report] {
                meter.start();
                runSteps(meter, steps, pause, [&report] { report(0); });
            });
        });
    });
    return QApplication::exec();
}

void BM_LongestStall(benchmark::State& state, const char* action)
{
    double stall = 0, step = 0, total = 0, store = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(privateHomeEnvironment());
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::fromLatin1(action)});
        if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
            state.SkipWithError("the app did not finish the action");
            std::fprintf(stderr, "%s\n", child.readAllStandardError().constData());
            return;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            double s = 0, p = 0, a = 0, o = 0;
            if (std::sscanf(line.constData(), "stall %lf step %lf action %lf store %lf", &s, &p, &a, &o) == 4)
                stall = std::max(stall, s), step = std::max(step, p), total += a, store = std::max(store, o);
        }
        state.SetIterationTime(total / 1000.0);
    }
    state.counters["max_stall_ms"] = stall;
    state.counters["worst_step_ms"] = step;
    state.counters["action_ms"] = total / double(state.iterations());
    if (std::strcmp(action, "open") == 0)
        state.counters["store_open_ms"] = store;
}
BENCHMARK_CAPTURE(BM_LongestStall, open, "open")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, sidebar, "sidebar")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, search, "search")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, open_large_note, "open_large_note")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, type_large_note, "type_large_note")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--make-store") == 0)
        return makeStore();
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0)
        return runAction(argc, argv, QString::fromLatin1(argv[2]));

    // PELLORA_BENCH_HOME keeps the home (and its store, made once) for a profiler's runs of
    // `--run <action>` under the same environment.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    g_home = qEnvironmentVariable("PELLORA_BENCH_HOME", home.path());
    const bool made = QFile::exists(g_home + QStringLiteral("/.made"));
    std::fprintf(stderr, "making a store of %d notes…\n", noteCount);
    if (!made && !pellora::bench::runSelf({QStringLiteral("--make-store")}, privateHomeEnvironment())) {
        std::fprintf(stderr, "could not make the benchmark store\n");
        return 1;
    }
    QFile(g_home + QStringLiteral("/.made")).open(QIODevice::WriteOnly);
    QCoreApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
