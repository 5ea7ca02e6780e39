// What the GUI thread pays for work it hands to a worker: the photo detail sheet's photo (a
// 2048 × 1536 page photo, stored as the app stores photos), and the desktop-search index of 10,000 notes. Each case gives the GUI
// thread's time (`gui_ms`) and the time until the result is shown or held (`ready_ms`); the
// `OnTheGuiThread` cases do the same work where it used to run, for comparison. Offscreen.
#include "integrations/NoteSearchIndex.h"
#include "photos/RecognitionImage.h"
#include "photos/views/MacPhotoDetailView.h"
#include "photos/views/RoundedImage.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "BenchSupport.h"
#include "PagePhoto.h"

#include <benchmark/benchmark.h>

using namespace pellora;

namespace {

const QByteArray& photoBytes()
{
    return bench::pagePhoto();
}

void BM_PhotoSheet(benchmark::State& state)
{
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("Receipts")));
    PhotoAttachment* photo = context.insert(std::make_unique<PhotoAttachment>(photoBytes(), std::nullopt, 0, note));
    double gui = 0, ready = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto sheet = std::make_unique<MacPhotoDetailView>(*photo);
        sheet->show();
        QApplication::processEvents();
        gui += double(clock.nsecsElapsed()) / 1e6;
        test::processEventsUntil([&sheet] { return sheet->showsImage(); });
        ready += double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["gui_ms"] = gui / double(state.iterations());
    state.counters["ready_ms"] = ready / double(state.iterations());
}
BENCHMARK(BM_PhotoSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PhotoSheetOnTheGuiThread(benchmark::State& state)
{
    // The photo decoded at full size and fitted to a 500-point pane, as the sheet did at opening.
    for (auto _ : state) {
        const std::optional<QImage> image = decodeImage(photoBytes());
        benchmark::DoNotOptimize(roundedFit(*image, 500, QWIDGETSIZE_MAX));
    }
}
BENCHMARK(BM_PhotoSheetOnTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(10);

// 10,000 notes of about 2,500 characters, a tenth of them without a title.
struct NotesStore {
    NotesStore()
    {
        QRandomGenerator random(11);
        const QStringList words = QStringLiteral("quarterly budget review meeting vendor invoice garden plan trip "
                                                 "notes call summary draft schedule report idea list")
                                      .split(u' ');
        for (int i = 0; i < 10'000; ++i) {
            QString body;
            while (body.size() < 2500)
                body += words.at(int(random.bounded(qsizetype(words.size())))) + u' ';
            const std::optional<QString> title =
                i % 10 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("Note %1").arg(i));
            notes.push_back(context.insert(std::make_unique<Note>(body, title)));
        }
    }

    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    std::vector<Note*> notes;
};

NotesStore& notesStore()
{
    static NotesStore store;
    return store;
}

void BM_SearchIndexInTheBackground(benchmark::State& state)
{
    NotesStore& store = notesStore();
    double gui = 0, ready = 0;
    for (auto _ : state) {
        NoteSearchIndex index;
        QElapsedTimer clock;
        clock.start();
        index.reindexInBackground(store.notes, true);
        gui += double(clock.nsecsElapsed()) / 1e6;
        test::processEventsUntil([&index] { return !index.isReindexing(); });
        ready += double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["gui_ms"] = gui / double(state.iterations());
    state.counters["ready_ms"] = ready / double(state.iterations());
}
BENCHMARK(BM_SearchIndexInTheBackground)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchIndexOnTheGuiThread(benchmark::State& state)
{
    NotesStore& store = notesStore();
    for (auto _ : state) {
        NoteSearchIndex index;
        index.reindexAll(store.notes, true);
    }
}
BENCHMARK(BM_SearchIndexOnTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
