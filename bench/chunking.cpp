// Chunking speed: one megabyte of generated English prose (fixed seed) cut with the note sizes
// (passages of 1000 characters, 200 carried over). Target: at least 20 MB/s on one core.
//   BM_ReplacePassages/<MB>/<how>  a note of that many megabytes of the same prose, saved with
//                            its passages, gets them anew, what the GUI thread does when the
//                            worker's cut of an edited body comes back: the old ones deleted, the
//                            new ones inserted. how 1: ChunkingService::replaceTextChunks (all
//                            old passages deleted at once); how 0: one deleteRecord per old
//                            passage, as it was done before. The save that follows is not timed.
#include "store/chunking/ChunkingService.h"

#include "store/AppEntities.h"
#include "store/Chunk.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringList>

namespace {

QString generatedProse(qsizetype bytes)
{
    const QStringList words = {
        QStringLiteral("the"),      QStringLiteral("meeting"),  QStringLiteral("budget"),   QStringLiteral("review"),
        QStringLiteral("garden"),   QStringLiteral("quarterly"), QStringLiteral("planning"), QStringLiteral("of"),
        QStringLiteral("and"),      QStringLiteral("recipe"),   QStringLiteral("with"),     QStringLiteral("notes"),
        QStringLiteral("customer"), QStringLiteral("deadline"), QStringLiteral("a"),        QStringLiteral("team"),
        QStringLiteral("friday"),   QStringLiteral("3.5"),      QStringLiteral("project"),  QStringLiteral("travel"),
        QStringLiteral("weather"),  QStringLiteral("is"),       QStringLiteral("update"),   QStringLiteral("library"),
    };
    QRandomGenerator random(20240520);
    QString text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        const int sentenceWords = 4 + random.bounded(20);
        for (int i = 0; i < sentenceWords; ++i) {
            QString word = words[random.bounded(words.size())];
            if (i == 0)
                word[0] = word[0].toUpper();
            text += word;
            text += i + 1 < sentenceWords ? QStringLiteral(" ") : QString();
        }
        const int end = random.bounded(10);
        text += end == 0 ? QStringLiteral("?\n\n") : end == 1 ? QStringLiteral("!\n") : QStringLiteral(". ");
    }
    text.truncate(bytes);
    return text;
}

void BM_ChunkProse(benchmark::State& state)
{
    const QString text = generatedProse(1 << 20);
    for (auto _ : state) {
        auto passages = pellora::ChunkingService::chunk(text, 1000, 200);
        benchmark::DoNotOptimize(passages);
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ChunkProse)->Unit(benchmark::kMillisecond);

void BM_ReplacePassages(benchmark::State& state)
{
    using namespace pellora;
    auto store = ModelContainer::create(appEntities(), StoreConfiguration{true, {}});
    ModelContext& context = store.container->mainContext();
    context.setAutosaveDelay(0);
    Note* note = context.insert(std::make_unique<Note>(generatedProse(state.range(0) << 20)));
    const QList<ChunkingService::ChunkData> passages = ChunkingService::notePassages(note->bodyText());
    ChunkingService::replaceTextChunks(*note, context, passages);
    context.save();
    const bool atOnce = state.range(1) == 1;
    for (auto _ : state) {
        if (atOnce) {
            ChunkingService::replaceTextChunks(*note, context, passages);
        } else {
            const std::vector<Chunk*> old = note->chunks();
            for (Chunk* chunk : old)
                context.deleteRecord(chunk);
            for (auto& fresh : ChunkingService::makeChunks(*note, passages))
                context.insert(std::move(fresh));
        }
        state.PauseTiming();
        context.save();
        state.ResumeTiming();
    }
    state.counters["passages"] = double(passages.size());
}
BENCHMARK(BM_ReplacePassages)->Args({5, 0})->Args({5, 1})->Args({30, 0})->Args({30, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
