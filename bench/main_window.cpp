// The main window's note list over 10,000 notes (a tenth pinned, a fifth starred, some with
// sub-notes) in an in-memory store: what a sidebar click and a search keystroke cost, from the
// window model's change to the list model's rows being up to date (the view then paints only
// the visible rows). Target: under 16 ms each.
//   BM_SwitchSidebarItem    All Notes <-> Starred, alternating.
//   BM_TypeSearchCharacter  the search text grows by one character ("m" -> "me" -> "mee"),
//                           then is cleared (untimed) and typed again.
#include "app/MainWindowModel.h"
#include "app/NoteListModel.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using namespace pellora;

constexpr int kNotes = 10000;

struct World {
    World()
        : settingsStore(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , settings(&settingsStore)
    {
        container = ModelContainer::create(appEntities(), StoreConfiguration {true, {}}).container;
        ModelContext& context = container->mainContext();
        context.setAutosaveDelay(0);
        const QStringList words {"meeting", "budget", "garden", "recipe", "travel", "team", "memo", "deadline",
                                 "customer", "vendor", "review", "groceries"};
        QRandomGenerator random(7);
        const QDateTime now = QDateTime::currentDateTime();
        std::vector<Note*> notes;
        for (int i = 0; i < kNotes; ++i) {
            QString body;
            for (int w = 0; w < 40; ++w)
                body += words[random.bounded(words.size())] + QLatin1Char(' ');
            auto note = std::make_unique<Note>(body, QStringLiteral("Note %1").arg(i));
            note->setPinned(i % 10 == 0);
            note->setStarred(i % 5 == 0);
            note->setTags({words[i % words.size()]});
            const QDateTime at = now.addSecs(-qint64(i) * 600);
            note->setCreatedAt(at);
            note->setUpdatedAt(at);
            Note* inserted = context.insert(std::move(note));
            if (i % 20 == 1 && !notes.empty())
                inserted->setParentNote(notes.back());
            else
                notes.push_back(inserted);
        }
        context.save();
        window = std::make_unique<MainWindowModel>(context, settings, notifications);
        list = std::make_unique<NoteListModel>(*window);
    }

    QTemporaryDir folder;
    QSettings settingsStore;
    Settings settings;
    NotificationCenter notifications;
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<MainWindowModel> window;
    std::unique_ptr<NoteListModel> list;
};

World& world()
{
    static World shared;
    return shared;
}

void BM_SwitchSidebarItem(benchmark::State& state)
{
    World& w = world();
    w.window->setSearchText(QString());
    bool starred = false;
    for (auto _ : state) {
        starred = !starred;
        w.window->setSelectedSidebarItem(starred ? SidebarItem::starred() : SidebarItem::allNotes());
        benchmark::DoNotOptimize(w.list->rowCount());
    }
    state.counters["resets"] = w.list->resetCount();
}
BENCHMARK(BM_SwitchSidebarItem)->Unit(benchmark::kMillisecond);

void BM_TypeSearchCharacter(benchmark::State& state)
{
    World& w = world();
    w.window->setSelectedSidebarItem(SidebarItem::allNotes());
    const QString word = QStringLiteral("meeting");
    int typed = 0;
    for (auto _ : state) {
        if (typed == word.size()) {
            state.PauseTiming();
            w.window->setSearchText(QString());
            typed = 0;
            state.ResumeTiming();
        }
        ++typed;
        w.window->setSearchText(word.left(typed));
        benchmark::DoNotOptimize(w.list->rowCount());
    }
}
BENCHMARK(BM_TypeSearchCharacter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
