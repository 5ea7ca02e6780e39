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
//   BM_LongestStall/open_large_note clicks the row of the note of about 5 MB, until its body can be
//                                   edited (counter editable_ms)
//   BM_LongestStall/type_large_note types a sentence at the end of that note, until the autosave
//                                   a second after the last key has written it
//   BM_LongestStall/leave_large_note that note edited and autosaved, a click on the row next to it
//   BM_LongestStall/import_photos   Add Photos on an open note, ten 12-megapixel photos chosen in
//                                   the file dialog, until they are attached and their text read
//   BM_LongestStall/read_aloud      Read Aloud on a note of 2,000 words, then 8 s of its reading
//   BM_LongestStall/change_voice    during that reading, the next voice in Settings and the next
//                                   paragraph, twice
//   BM_LongestStall/rebuild_index   Rebuild Search Index in Settings, until it is done
// Counters: max_stall_ms (the longest gap less the timer's 1 ms), worst_step_ms (per step: from
// posting its events until the window has nothing left to do), action_ms.
// Goal: no stall over 50 ms except the store's one-off open, a keystroke and a sidebar switch
// under 16 ms.
#include "app/AppServices.h"
#include "app/MenuCommand.h"
#include "app/views/AppCommands.h"
#include "app/MainWindowModel.h"
#include "app/NoteListModel.h"
#include "app/views/FirstPaint.h"
#include "app/views/MainContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/NoteListColumn.h"
#include "app/views/SidebarView.h"
#include "app/views/WindowManager.h"
#include "base/Announcer.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "chat/StoreNoteRetrieval.h"
#include "integrations/ModelDownloadServiceDownloads.h"
#include "integrations/NoteSearchIndex.h"
#include "integrations/TTSServiceVoices.h"
#include "integrations/WhisperModelServiceControls.h"
#include "integrations/views/SettingsWindow.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "photos/PhotoOCRRunner.h"
#include "speech/WhisperModelService.h"
#include "store/AppEntities.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SharedStore.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"

#include "BenchSupport.h"
#include "ProseLibrary.h"
#include "LargeBody.h"
#include "PagePhoto.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using namespace pellora;

constexpr int noteCount = 10'000;
const QString largeNoteTitle = QStringLiteral("Large quarterly review");
const QString readingNoteTitle = QStringLiteral("Reading list essay");
constexpr int photoCount = 10;

QString g_home;
// From the click on the large note's row until its body could be edited (printed as "editable").
double g_editableMs = -1;

// 10,000 notes of about 2,500 characters, over two years of edits, a tenth pinned, a fifth
// starred, each with a tag; and one note of about 5 MB, edited last.
int makeStore()
{
    QCoreApplication app(*new int(1), new char*[1] {const_cast<char*>("make-store")});
    bench::setAppNames();
    auto result = ModelContainer::create(appEntities(), StoreConfiguration {false, defaultStorePath()});
    if (!result.isOpen())
        return 1;
    ModelContext& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    bench::insertListedNotes(context, noteCount, 60);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 2,000 words in ten paragraphs, to be read aloud.
    QRandomGenerator words(4242);
    QStringList paragraphs;
    for (int p = 0; p < 10; ++p)
        paragraphs << bench::randomSentences(words, 200);
    Note* reading = context.insert(std::make_unique<Note>(paragraphs.join(u'\n'), readingNoteTitle));
    reading->setUpdatedAt(now.addSecs(-30));
    ChunkingService::rechunk(*reading, context);
    Note* large = context.insert(std::make_unique<Note>(QString(), largeNoteTitle));
    if (storeAttributedText(*large, bench::largeBody()))
        return 1;
    large->setUpdatedAt(now);
    return context.save() ? 0 : 1;
}

// The photos a user imports, in the private home's Pictures folder.
QString photoPath(int number)
{
    return QDir::home().filePath(QStringLiteral("Pictures/page-%1.jpg").arg(number, 2, 10, QLatin1Char('0')));
}

// Ten 12-megapixel photos of printed pages (4000 × 3000 JPEG), each with other words.
int makePhotos()
{
    QGuiApplication app(*new int(1), new char*[1] {const_cast<char*>("make-photos")});
    QDir::home().mkpath(QStringLiteral("Pictures"));
    for (int number = 1; number <= photoCount; ++number) {
        const QByteArray photo = bench::makePagePhoto(QSize(4000, 3000), 4217 + number);
        QFile file(photoPath(number));
        if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size())
            return 1;
    }
    return 0;
}

// A private PulseAudio server with a null sink, as the tests use, so that a reading plays as on a
// desktop. None when pulseaudio is missing or does not start: reading aloud then has no output.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const QString& home)
    {
        const QString runtime = home + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = bench::privateHome(home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_server.setProcessEnvironment(env);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disallow-exit"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--load=module-native-protocol-unix"),
                        QStringLiteral("--load=module-null-sink sink_name=nullsink")});
        const QString socket = runtime + QStringLiteral("/pulse/native");
        const QDeadlineTimer deadline(10'000);
        while (m_server.state() != QProcess::NotRunning && !QFile::exists(socket) && !deadline.hasExpired())
            m_server.waitForFinished(100);
        if (QFile::exists(socket))
            m_address = QStringLiteral("unix:") + socket;
        else
            std::fprintf(stderr, "no sound server: reading aloud has no output\n");
    }
    ~PrivateSoundServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    // PULSE_SERVER's value, empty without a server.
    const QString& address() const { return m_address; }

private:
    QProcess m_server;
    QString m_address;
};

std::unique_ptr<PrivateSoundServer> g_soundServer;

QProcessEnvironment privateHomeEnvironment()
{
    QProcessEnvironment env = bench::privateHome(g_home);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (g_soundServer && !g_soundServer->address().isEmpty())
        env.insert(QStringLiteral("PULSE_SERVER"), g_soundServer->address());
    return env;
}

// This thread's processor time.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest gap between two ticks of a 1 ms timer on this thread, and per step the time from
// its start until the event loop had gone quiet again. Also the most processor time the thread
// used between two ticks: on a busy machine a gap can be the scheduler's, this is ours.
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
        m_lastCpu = threadCpuNs();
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
    double worstBusyMs() const { return m_worstBusy / 1e6; }
    // Each gap in which the thread worked over 16 ms: its processor time and the monotonic
    // second it ended (stderr, for a profile's --time).
    QString busyGaps() const
    {
        QStringList gaps;
        for (const BusyGap& gap : m_busyGaps)
            gaps << QStringLiteral("%1 ms at %2 s")
                        .arg(gap.busy / 1e6, 0, 'f', 1)
                        .arg((m_clock.msecsSinceReference() + gap.end / 1'000'000) / 1e3, 0, 'f', 3);
        return gaps.join(QStringLiteral(", "));
    }
    // When the longest gap ended, in ms from the start and on the monotonic clock (stderr, to
    // find it in a profile: `perf record -k CLOCK_MONOTONIC`).
    double worstGapEndMs() const { return m_worstEnd / 1e6; }
    double worstGapEndMonotonicS() const { return (m_clock.msecsSinceReference() + m_worstEnd / 1'000'000) / 1e3; }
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
        const qint64 cpu = threadCpuNs();
        m_worstBusy = std::max(m_worstBusy, cpu - m_lastCpu);
        if (cpu - m_lastCpu > 16'000'000)
            m_busyGaps.push_back({now, cpu - m_lastCpu});
        m_lastCpu = cpu;
        if (gap - 1'000'000 > m_worst) {
            m_worst = gap - 1'000'000;
            m_worstEnd = now;
        }
        if (m_inStep && gap < 3'000'000 && now - m_stepStart > 2'000'000)
            endStep(m_last - m_stepStart);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_worstEnd = 0;
    qint64 m_lastCpu = 0;
    qint64 m_worstBusy = 0;
    struct BusyGap {
        qint64 end;
        qint64 busy;
    };
    std::vector<BusyGap> m_busyGaps; // those over 16 ms of processor time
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

// The visible button in `root` that a screen reader names `name`.
QAbstractButton* buttonNamed(QWidget* root, const QString& name)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == name)
            return button;
    return nullptr;
}

// A step that cannot find its control ends the run: its figures would be of nothing.
[[noreturn]] void missing(const char* what)
{
    std::fprintf(stderr, "the window shows no %s\n", what);
    std::fflush(stderr);
    std::_Exit(3);
}

void clickButton(QWidget* root, const QString& name)
{
    QAbstractButton* button = buttonNamed(root, name);
    if (button == nullptr)
        missing(qPrintable(name));
    postClick(button, button->rect().center());
}

template <typename Widget>
Widget* shownTopLevel()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto* widget = qobject_cast<Widget*>(window))
            return widget;
        if (auto* widget = window->findChild<Widget*>())
            return widget;
    }
    return nullptr;
}

// Clicks the settings window's tab of that title.
void clickSettingsTab(const QString& title)
{
    auto* settings = shownTopLevel<SettingsWindow>();
    auto* tabs = settings == nullptr ? nullptr : settings->findChild<QTabWidget*>();
    if (tabs == nullptr)
        missing("settings window");
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->tabText(index) == title)
            return postClick(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
    missing("settings tab");
}

// The next voice in Settings' voice list, as the Down key chooses it.
void chooseNextVoice()
{
    auto* settings = shownTopLevel<SettingsWindow>();
    QComboBox* picker = nullptr;
    for (QComboBox* box : settings == nullptr ? QList<QComboBox*>() : settings->findChildren<QComboBox*>())
        if (box->isVisible() && box->accessibleName() == QLatin1String("Voice"))
            picker = box;
    if (picker == nullptr)
        missing("voice list");
    postKey(picker, Qt::Key_Down, {});
}

// The list's row of the note with that id (top-level rows and their sub-notes).
QModelIndex noteRow(const QAbstractItemModel& model, const QString& id, const QModelIndex& parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data(NoteListModel::NoteIdRole).toString() == id)
            return index;
        if (const QModelIndex below = noteRow(model, id, index); below.isValid())
            return below;
    }
    return {};
}

QTreeView* noteListView(MainContentView* content)
{
    return content->notesList()->listView();
}

// Scrolls the list to the note's row, as a user does before clicking it.
void scrollToNoteRow(MainContentView* content, const QString& id)
{
    QTreeView* view = noteListView(content);
    const QModelIndex row = noteRow(*view->model(), id);
    if (!row.isValid())
        missing("row of the note");
    view->scrollTo(row, QAbstractItemView::PositionAtCenter);
}

// A click on the note's row (shown on screen).
void clickNoteRow(MainContentView* content, const QString& id)
{
    QTreeView* view = noteListView(content);
    const QModelIndex row = noteRow(*view->model(), id);
    if (!row.isValid())
        missing("row of the note");
    postClick(view->viewport(), view->visualRect(row).center());
}

// The id of a note whose row is next to that note's (above or below it).
QString neighbourRowNote(MainContentView* content, const QString& id)
{
    QTreeView* view = noteListView(content);
    const QModelIndex row = noteRow(*view->model(), id);
    for (QModelIndex next : {view->indexBelow(row), view->indexAbove(row)})
        for (; next.isValid(); next = view->indexBelow(next))
            if (const QString other = next.data(NoteListModel::NoteIdRole).toString(); !other.isEmpty() && other != id)
                return other;
    missing("note next to the large one");
}

// The note pane shown in the main window, if any.
NotePane* shownNotePane(MainContentView* content)
{
    for (NotePane* pane : content->detail()->findChildren<NotePane*>())
        if (pane->isVisible())
            return pane;
    return nullptr;
}

// Runs `then` once `done` holds (polled), or ends the run after three minutes.
void whenDone(std::function<bool()> done, std::function<void()> then)
{
    if (!done) {
        then();
        return;
    }
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(180'000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, done, then] {
        if (!done() && !deadline.hasExpired())
            return;
        poll->deleteLater();
        if (!done()) {
            std::fprintf(stderr, "the action did not finish in three minutes\n");
            QCoreApplication::exit(4);
            return;
        }
        then();
    });
    poll->start(50);
}

QTreeWidgetItem* sidebarRow(QTreeWidget* tree, const QString& label)
{
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if ((*it)->text(0) == label)
            return *it;
    return nullptr;
}

// Steps run one after another, `pause` ms apart, each timed by the meter unless it is null; then
// `done` runs.
void runSteps(StallMeter* meter, std::vector<std::function<void()>> steps, int pause, std::function<void()> done)
{
    auto remaining = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto index = std::make_shared<std::size_t>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [meter, remaining, index, next, pause, done] {
        if (*index == remaining->size()) {
            QTimer::singleShot(pause, done);
            return;
        }
        if (meter != nullptr)
            meter->beginStep();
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
    // The settings window as main() makes it.
    ModelDownloadServiceDownloads chatModelDownloads(services.modelDownloadService());
    WhisperModelServiceControls speechModelControls(services.whisperModelService());
    TTSServiceVoices voices(services.ttsService());
    contents.settings = [&](const WindowContentContext& context) -> QWidget* {
        return new SettingsWindow(SettingsServices {context.store.mainContext(), settings, NotificationCenter::shared(),
                                                    chatModelDownloads, speechModelControls, voices, {},
                                                    [&services] { services.noteSearchIndex().deleteAll(); }, {}, {}, {},
                                                    {}});
    };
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
        std::printf("busy %.2f\n", meter.worstBusyMs());
        if (g_editableMs >= 0)
            std::printf("editable %.1f\n", g_editableMs);
        std::fprintf(stderr, "steps (ms): %s\n", qPrintable(meter.stepsMs()));
        std::fprintf(stderr, "busy gaps: %s\n", qPrintable(meter.busyGaps()));
        std::fprintf(stderr, "longest stall ended at %.0f ms (monotonic %.3f s)\n", meter.worstGapEndMs(),
                     meter.worstGapEndMonotonicS());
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
            // Unmeasured steps before the clock starts, a second apart, and what ends the action
            // (none: its last pause).
            std::vector<std::function<void()>> setup;
            std::function<bool()> settled;
            bool preparesNote = false;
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
            } else if (action == QLatin1String("open_large_note") || action == QLatin1String("type_large_note")
                       || action == QLatin1String("leave_large_note")) {
                QString largeId;
                for (Note* note : model.activeNotes())
                    if (note->displayTitle() == largeNoteTitle)
                        largeId = note->id();
                // The caret at the end of the body, and the keys a user types there.
                auto focusEnd = [content] {
                    auto editors = content->detail()->findChildren<QTextEdit*>();
                    for (QTextEdit* editor : editors) {
                        if (editor->isReadOnly() || !editor->isVisible())
                            continue;
                        editor->setFocus();
                        editor->moveCursor(QTextCursor::End);
                    }
                };
                auto typeKey = [content](QChar c) {
                    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == content->window())
                        postKey(focus, c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a'), QString(c));
                };
                const QString typed = QStringLiteral("a quick word");
                if (action == QLatin1String("open_large_note")) {
                    // Found in the list as a user finds it, then clicked; done once it can be edited.
                    setup.push_back([content, largeId] { scrollToNoteRow(content, largeId); });
                    auto clicked = std::make_shared<QElapsedTimer>();
                    steps.push_back([content, largeId, clicked] {
                        clicked->start();
                        clickNoteRow(content, largeId);
                    });
                    pause = 2000;
                    settled = [content, clicked] {
                        NotePane* pane = shownNotePane(content);
                        if (pane == nullptr || pane->session().isBodyPending())
                            return false;
                        if (g_editableMs < 0)
                            g_editableMs = double(clicked->elapsed());
                        return true;
                    };
                } else if (action == QLatin1String("type_large_note")) {
                    model.selectNote(largeId);
                    pause = 100;
                    steps.push_back(focusEnd);
                    for (QChar c : typed)
                        steps.push_back([typeKey, c] { typeKey(c); });
                    // Until the autosave a second after the last key has written the body.
                    settled = [content] {
                        NotePane* pane = shownNotePane(content);
                        return pane != nullptr && !pane->session().hasUnsavedEdits()
                               && !pane->session().isBackgroundWritePending();
                    };
                } else {
                    // Edited and autosaved before the clock starts; then the row next to it.
                    model.selectNote(largeId);
                    setup.push_back([content, largeId] { scrollToNoteRow(content, largeId); });
                    setup.push_back([] {}); // the body is read meanwhile
                    setup.push_back([] {});
                    setup.push_back(focusEnd);
                    setup.push_back([typeKey, typed] {
                        for (QChar c : typed)
                            typeKey(c);
                    });
                    preparesNote = true;
                    pause = 3000;
                    steps.push_back([content, largeId] { clickNoteRow(content, neighbourRowNote(content, largeId)); });
                }
            } else if (action == QLatin1String("import_photos")) {
                // A note of the list is open; Add Photos, and the ten photos chosen in its file
                // dialog as a user types their names and presses Return.
                QPointer<Note> target;
                for (Note* note : model.activeNotes())
                    if (note->parentNote() == nullptr && note->displayTitle() != largeNoteTitle
                        && note->displayTitle() != readingNoteTitle && note->photos().empty()) {
                        target = note;
                        break;
                    }
                if (target == nullptr)
                    missing("note without photos");
                model.selectNote(target->id());
                preparesNote = true;
                pause = 1000;
                steps.push_back([content] { clickButton(content->detail(), QStringLiteral("Add Photos")); });
                steps.push_back([] {
                    auto* dialog = shownTopLevel<QFileDialog>();
                    auto* name = dialog == nullptr ? nullptr : dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    if (name == nullptr)
                        missing("file dialog");
                    dialog->setDirectory(QFileInfo(photoPath(1)).path());
                    QStringList names;
                    for (int number = 1; number <= photoCount; ++number)
                        names << u'"' + QFileInfo(photoPath(number)).fileName() + u'"';
                    name->setText(names.join(u' '));
                    postKey(name, Qt::Key_Return, QStringLiteral("\r"));
                });
                auto read = std::make_shared<int>(0);
                if (PhotoOCRRunner* runner = services.photoRunner())
                    QObject::connect(runner, &PhotoOCRRunner::photoOCRFinished, [read] { ++*read; });
                settled = [target, read] {
                    return target != nullptr && target->photos().size() == std::size_t(photoCount) && *read >= photoCount;
                };
            } else if (action == QLatin1String("read_aloud") || action == QLatin1String("change_voice")) {
                QString readingId;
                for (Note* note : model.activeNotes())
                    if (note->displayTitle() == readingNoteTitle)
                        readingId = note->id();
                model.selectNote(readingId);
                preparesNote = true;
                if (action == QLatin1String("read_aloud")) {
                    steps.push_back([content] { clickButton(content->detail(), QStringLiteral("Read Aloud")); });
                    pause = 8000;
                } else {
                    // The note is being read and Settings shows its Voice tab before the clock starts.
                    setup.push_back([content] { clickButton(content->detail(), QStringLiteral("Read Aloud")); });
                    setup.push_back([&windows] { windows.commands().action(MenuCommand::settings)->trigger(); });
                    setup.push_back([] { clickSettingsTab(QStringLiteral("Voice")); });
                    pause = 1500;
                    for (int round = 0; round < 2; ++round) {
                        steps.push_back([] { chooseNextVoice(); });
                        steps.push_back([content] { clickButton(content->detail(), QStringLiteral("Next paragraph")); });
                    }
                }
            } else if (action == QLatin1String("rebuild_index")) {
                setup.push_back([&windows] { windows.commands().action(MenuCommand::settings)->trigger(); });
                setup.push_back([] { clickSettingsTab(QStringLiteral("Data")); });
                pause = 1000;
                steps.push_back([] {
                    clickButton(shownTopLevel<SettingsWindow>(), QStringLiteral("Rebuild Search Index"));
                });
                settled = [] {
                    auto* settings = shownTopLevel<SettingsWindow>();
                    QAbstractButton* rebuild = settings == nullptr ? nullptr : buttonNamed(settings, QStringLiteral("Rebuild Search Index"));
                    return rebuild != nullptr && rebuild->isEnabled();
                };
            } else {
                std::fprintf(stderr, "no action %s\n", qPrintable(action));
                QCoreApplication::exit(2);
                return;
            }
            // The note selected above has its pane loaded before the clock starts.
            const bool noteOpened = action == QLatin1String("type_large_note") || action == QLatin1String("sidebar")
                || preparesNote;
            auto begin = [&meter, steps, pause, &report, noteOpened, settled] {
                QTimer::singleShot(noteOpened ? 3000 : 0, [&meter, steps, pause, &report, settled] {
                    meter.start();
                    runSteps(&meter, steps, pause, [&report, settled] { whenDone(settled, [&report] { report(0); }); });
                });
            };
            if (setup.empty())
                begin();
            else
                runSteps(nullptr, setup, 1000, begin);
        });
    });
    return QApplication::exec();
}

void BM_LongestStall(benchmark::State& state, const char* action)
{
    double stall = 0, step = 0, total = 0, store = 0, busy = 0, editable = -1;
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
            if (double b = 0; std::sscanf(line.constData(), "busy %lf", &b) == 1)
                busy = std::max(busy, b);
            if (double e = 0; std::sscanf(line.constData(), "editable %lf", &e) == 1)
                editable = std::max(editable, e);
        }
        state.SetIterationTime(total / 1000.0);
    }
    state.counters["max_stall_ms"] = stall;
    state.counters["worst_step_ms"] = step;
    state.counters["max_busy_ms"] = busy;
    state.counters["action_ms"] = total / double(state.iterations());
    if (std::strcmp(action, "open") == 0)
        state.counters["store_open_ms"] = store;
    if (editable >= 0)
        state.counters["editable_ms"] = editable;
}
BENCHMARK_CAPTURE(BM_LongestStall, open, "open")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, sidebar, "sidebar")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, search, "search")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, open_large_note, "open_large_note")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, type_large_note, "type_large_note")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, leave_large_note, "leave_large_note")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, import_photos, "import_photos")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, read_aloud, "read_aloud")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, change_voice, "change_voice")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongestStall, rebuild_index, "rebuild_index")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--make-store") == 0)
        return makeStore();
    if (argc == 2 && std::strcmp(argv[1], "--make-photos") == 0)
        return makePhotos();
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
    if (!made && !pellora::bench::runSelf({QStringLiteral("--make-photos")}, privateHomeEnvironment())) {
        std::fprintf(stderr, "could not make the photos to import\n");
        return 1;
    }
    QFile(g_home + QStringLiteral("/.made")).open(QIODevice::WriteOnly);
    QCoreApplication app(argc, argv);
    g_soundServer = std::make_unique<PrivateSoundServer>(g_home);
    const int status = pellora::bench::runBenchmarks(argc, argv);
    g_soundServer.reset();
    return status;
}
