// Opening the notes store and reading all notes, and saving one edited note, on a store of
// 10,000 notes with 3 chunks and one photo each. The store is made by a child process so that
// this process's peak memory shows only what opening and fetching cost.
#include "store/AppEntities.h"
#include "store/Chunk.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sched.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace pellora;
using bench::randomBytes;
using bench::randomWords;
using bench::statusMegabytes;

// The byte sizes give each note 4 + 16 + 2 = 22 KiB of random data, so 10,000 notes carry about
// 215 MiB before text, chunks and any storage overhead.
constexpr int noteCount = 10'000;
constexpr int chunksPerNote = 3;
constexpr int richTextBytes = 4 * 1024;
constexpr int imageBytes = 16 * 1024;
constexpr int thumbnailBytes = 2 * 1024;

// Set once in main before the benchmarks run; both of them open the store at this path. The child
// process gets the path as an argument instead.
QString g_storePath;

// Runs in the child process, and its result becomes the exit status: 0 when every batch was saved,
// 1 on the first failure.
int makeStore(const QString& path)
{
    auto result = ModelContainer::create(appEntities(), StoreConfiguration { false, path });
    if (!result.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error->message));
        return 1;
    }
    auto& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    // The fixed seed makes the same generated content on every run, so timings stay comparable.
    QRandomGenerator random(2024);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int i = 0; i < noteCount; ++i) {
        const QString body = randomWords(random, 12) + QLatin1Char('\n') + randomWords(random, 60);
        auto* note = context.insert(std::make_unique<Note>(body, randomWords(random, 3), Note::defaultColor,
                                                           QStringList { QStringLiteral("work"), QStringLiteral("home") }));
        // Times are scattered over about 115 days rather than following insertion order, which
        // gives the sorted fetch real sorting to do.
        note->setUpdatedAt(start.addSecs(random.bounded(10'000'000)));
        note->setRichTextData(randomBytes(random, richTextBytes));
        // The three chunks get adjoining ranges 0–150, 150–300 and 300–450, whatever the length of
        // the body.
        for (int c = 0; c < chunksPerNote; ++c)
            context.insert(std::make_unique<Chunk>(c, randomWords(random, 25), c * 150, c * 150 + 150, note));
        context.insert(std::make_unique<PhotoAttachment>(randomBytes(random, imageBytes), randomBytes(random, thumbnailBytes), 0, note));
        // Saves in batches of 1,000. The last batch is saved at i = 9999 because noteCount is a
        // multiple of 1,000; with 10,500 the final 500 would never reach this save.
        if ((i + 1) % 1000 == 0 && !context.save()) {
            std::fprintf(stderr, "saving the generated store failed\n");
            return 1;
        }
    }
    return 0;
}

// The strict comparison returns false both ways for equal times, as a sort predicate must.
bool byUpdatedAtNewestFirst(const Note& a, const Note& b)
{
    return a.updatedAt() > b.updatedAt();
}

void BM_OpenAndFetchAllNotesSortedByUpdatedAt(benchmark::State& state)
{
    std::size_t fetched = 0;
    double rssWhileOpen = 0;
    for (auto _ : state) {
        auto result = ModelContainer::create(appEntities(), StoreConfiguration { false, g_storePath });
        if (!result.isOpen()) {
            state.SkipWithError(qPrintable(result.error->message));
            return;
        }
        const auto notes = result.container->mainContext().fetch<Note>({}, byUpdatedAtNewestFirst);
        fetched = notes.size();
        benchmark::DoNotOptimize(notes.data());
        // Closing the container is kept out of the measured time. Resident memory has to be read
        // before the release, while the notes are still loaded; the counter keeps the last pass's
        // value.
        state.PauseTiming();
        rssWhileOpen = statusMegabytes("VmRSS:");
        result = {};
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(fetched);
    state.counters["rss_open_MB"] = rssWhileOpen;
    // VmHWM is the process's high-water mark, so it covers all passes so far, not just the last.
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_OpenAndFetchAllNotesSortedByUpdatedAt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening and fetching happen before the loop, so only the edit and its save are timed. The edits
// stay in the store, so this is registered after the benchmark that reads it.
void BM_SaveOneEditedNote(benchmark::State& state)
{
    auto result = ModelContainer::create(appEntities(), StoreConfiguration { false, g_storePath });
    if (!result.isOpen()) {
        state.SkipWithError(qPrintable(result.error->message));
        return;
    }
    auto& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    const auto notes = context.fetch<Note>();
    std::size_t next = 0;
    for (auto _ : state) {
        // Cycles through the notes, starting again at index 0 on pass 10,001. The modulo needs a
        // non-empty store.
        Note* note = notes[next++ % notes.size()];
        note->setTitle(QStringLiteral("Edited %1").arg(next));
        // The added character changes the note on every pass, even when a repeated run gives it
        // the same title again.
        note->setBodyText(note->bodyText() + QLatin1Char('.'));
        note->setUpdatedAt(QDateTime::currentDateTimeUtc());
        if (!context.save()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_SaveOneEditedNote)->Unit(benchmark::kMicrosecond);

// The targets are for one core: keep the process on the first CPU it may use.
void pinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the mask can't be read, the benchmarks still run, just unpinned.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // Taking the CPU from the allowed mask matters under restrictions: if only 4 to 7 are
        // permitted, this picks 4, where a fixed 0 would be refused.
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof(one), &one);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child's branch: it makes the store and exits before any benchmark setup.
    if (argc == 3 && std::strcmp(argv[1], "--make-store") == 0)
        return makeStore(QString::fromLocal8Bit(argv[2]));

    // Must outlive the benchmarks, since its destructor deletes the folder with the store in it.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    g_storePath = folder.filePath(QStringLiteral("store/default.store"));
    if (!pellora::bench::runSelf({ QStringLiteral("--make-store"), g_storePath })) {
        std::fprintf(stderr, "could not make the benchmark store\n");
        return 1;
    }
    std::fprintf(stderr, "store of %d notes: %.1f MB\n", noteCount, QFileInfo(g_storePath).size() / 1048576.0);

    // Done after the child has finished, because a child inherits the affinity mask, and before
    // the benchmarks, so threads they start inherit it too.
    pinToOneCore();
    return pellora::bench::runBenchmarks(argc, argv);
}
