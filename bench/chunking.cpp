// Chunking speed: one megabyte of generated English prose (fixed seed) cut with the note sizes
// (passages of 1000 characters, 200 carried over). Target: at least 20 MB/s on one core.
#include "store/chunking/ChunkingService.h"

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

} // namespace

BENCHMARK_MAIN();
