// Chat retrieval over a large store: 10,000 notes (about 30,000 chunks) generated with a fixed
// seed from a word list, in an in-memory store.
//   BM_RankedRetrieval    a six-word question with the index built (snapshot + scoring);
//                         target under 50 ms. Counters: the index's memory.
//   BM_RankSnapshot       the scoring alone, as a worker would run it.
//   BM_QuestionOnAWorker  the chat's question as it asks it now: the snapshot taken on this (GUI)
//                         thread, the scoring on the thread pool, the passages read back here.
//                         Counter `gui_thread_ms`: this thread's processor time for it; the
//                         wall time is the question's.
//   BM_DirectRetrieval    the same question scored without the index, for comparison.
//   BM_IndexWarmUp        building the index entries of every chunk and note from nothing.
//   BM_RebuildChunkIndex  re-chunking every note and saving; target under 10 s.
#include "base/FutureDelivery.h"
#include "chat/StoreNoteRetrieval.h"
#include "store/AppEntities.h"
#include "store/Chunk.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/ChunkingService.h"
#include "store/retrieval/RankedRetrieval.h"
#include "store/retrieval/RetrievalIndex.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStringList>

#include <malloc.h>
#include <time.h>

namespace {

using namespace pellora;

constexpr int kNotes = 10000;
const QString kQuestion = QStringLiteral("Quarterly budget review meeting with vendor?");

// About 3,000 distinct words: common English words and made-up words from syllables.
QStringList wordList()
{
    QStringList words = {QStringLiteral("the"),     QStringLiteral("and"),     QStringLiteral("meeting"),
                         QStringLiteral("budget"),  QStringLiteral("quarterly"), QStringLiteral("vendor"),
                         QStringLiteral("decide"),  QStringLiteral("decided"), QStringLiteral("project"),
                         QStringLiteral("review"),  QStringLiteral("garden"),  QStringLiteral("recipe"),
                         QStringLiteral("dog"),     QStringLiteral("travel"),  QStringLiteral("with"),
                         QStringLiteral("about"),   QStringLiteral("of"),      QStringLiteral("to"),
                         QStringLiteral("a"),       QStringLiteral("in"),      QStringLiteral("for"),
                         QStringLiteral("team"),    QStringLiteral("deadline"), QStringLiteral("customer")};
    const QStringList syllables = {QStringLiteral("ka"), QStringLiteral("lo"), QStringLiteral("mi"), QStringLiteral("ren"),
                                   QStringLiteral("tas"), QStringLiteral("vo"), QStringLiteral("pel"), QStringLiteral("dun"),
                                   QStringLiteral("sor"), QStringLiteral("bri"), QStringLiteral("gat"), QStringLiteral("eu")};
    QRandomGenerator random(1234);
    while (words.size() < 3000) {
        QString word;
        for (int s = 1 + random.bounded(4); s > 0; --s)
            word += syllables[random.bounded(syllables.size())];
        words.append(word);
    }
    return words;
}

QString generatedBody(QRandomGenerator& random, const QStringList& words)
{
    QString body;
    const int sentences = 16 + random.bounded(16); // about 2,500 characters
    for (int s = 0; s < sentences; ++s) {
        const int length = 6 + random.bounded(18);
        for (int w = 0; w < length; ++w) {
            // Common words often, the rest evenly.
            body += words[random.bounded(4) == 0 ? random.bounded(24) : random.bounded(words.size())];
            body += w + 1 < length ? QStringLiteral(" ") : QStringLiteral(". ");
        }
    }
    return body;
}

struct Corpus {
    std::shared_ptr<ModelContainer> container;
    std::vector<Note*> notes;
    qsizetype chunks = 0;
};

Corpus& corpus()
{
    static Corpus made = [] {
        Corpus c;
        c.container = ModelContainer::create(appEntities(), StoreConfiguration{true, {}}).container;
        c.container->mainContext().setAutosaveDelay(0);
        ModelContext& context = c.container->mainContext();
        const QStringList words = wordList();
        QRandomGenerator random(20240520);
        for (int i = 0; i < kNotes; ++i) {
            const QString title = words[random.bounded(words.size())] + QLatin1Char(' ') + words[random.bounded(words.size())];
            Note* note = context.insert(std::make_unique<Note>(generatedBody(random, words), title));
            note->setTags({words[random.bounded(words.size())]});
            ChunkingService::rechunk(*note, context);
            c.notes.push_back(note);
        }
        context.save();
        c.chunks = context.fetchCount<Chunk>();
        return c;
    }();
    return made;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_RankedRetrieval(benchmark::State& state)
{
    Corpus& c = corpus();
    const size_t before = heapInUse();
    RetrievalIndex index(c.container->mainContext());
    index.snapshot(c.notes); // builds every entry once
    const size_t after = heapInUse();
    for (auto _ : state) {
        auto hits = rankedRetrieval(kQuestion, c.notes, 5, index);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["chunks"] = static_cast<double>(c.chunks);
    state.counters["index_MB_heap"] = static_cast<double>(after - before) / 1e6;
    state.counters["index_MB_estimate"] = static_cast<double>(index.approximateBytes()) / 1e6;
}
BENCHMARK(BM_RankedRetrieval)->Unit(benchmark::kMillisecond);

void BM_RankSnapshot(benchmark::State& state)
{
    Corpus& c = corpus();
    RetrievalIndex index(c.container->mainContext());
    const RetrievalSnapshot snapshot = index.snapshot(c.notes);
    for (auto _ : state) {
        auto hits = rankSnapshot(snapshot, kQuestion, 5);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RankSnapshot)->Unit(benchmark::kMillisecond);

void BM_QuestionOnAWorker(benchmark::State& state)
{
    Corpus& c = corpus();
    StoreNoteRetrieval retrieval(c.container->mainContext());
    retrieval.rankedRetrieval(kQuestion, c.notes, 5); // builds every entry once
    double guiThread = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuMilliseconds();
        QEventLoop loop;
        QObject receiver;
        qsizetype hits = 0;
        whenFinished(&receiver, retrieval.rankOnWorker(kQuestion, c.notes, 5),
                     [&](const QFuture<QList<SearchResult>>& ranked) {
                         hits = ranked.resultCount() > 0 ? ranked.result().size() : 0;
                         loop.quit();
                     });
        loop.exec(); // asleep while the worker scores
        guiThread += bench::threadCpuMilliseconds() - before;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["gui_thread_ms"] = guiThread / double(state.iterations());
}
BENCHMARK(BM_QuestionOnAWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectRetrieval(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        auto hits = rankedRetrieval(kQuestion, c.notes, 5);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_DirectRetrieval)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IndexWarmUp(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        RetrievalIndex index(c.container->mainContext());
        auto snapshot = index.snapshot(c.notes);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_IndexWarmUp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildChunkIndex(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        auto removed = ChunkingService::rebuildChunkIndex(c.container->mainContext());
        benchmark::DoNotOptimize(removed);
        // Deleted records are freed on the next event-loop turn after the save.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RebuildChunkIndex)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return pellora::bench::runBenchmarks(argc, argv);
}
