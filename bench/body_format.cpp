// Writing and reading a large note body: about 5 MB with 20 images and 2,000 paragraphs of mixed
// formatting (headings, bold and italic words, links, lists, checkboxes, emoji).
#include "LargeBody.h"
#include "store/body/NoteBody.h"

#include <benchmark/benchmark.h>

using namespace pellora;

namespace {

// Built on the first call and then shared, so callers fetch it before their loops to keep the
// building out of the timing.
const AttributedText& sharedBody()
{
    static const AttributedText text = bench::largeBody();
    return text;
}

const QByteArray& sharedStoredBody()
{
    // Encoded once from the shared body; value() throws if the encoding has no body.
    static const QByteArray data = encodeNoteBody(sharedBody()).body.value().richTextData;
    return data;
}

void BM_WriteBody(benchmark::State& state)
{
    const AttributedText& text = sharedBody();
    qsizetype size = 0;
    for (auto _ : state) {
        NoteBodyEncoding encoding = encodeNoteBody(text);
        // The size is taken inside the loop because the encoding is destroyed at the end of each
        // pass, which is therefore timed too.
        size = encoding.body->richTextData.size();
        benchmark::DoNotOptimize(encoding);
    }
    state.counters["stored_MB"] = double(size) / 1e6;
    // A fixed figure, not counted from the body; it has to change along with the generated body.
    state.counters["paragraphs"] = 2000;
    // Throughput is in stored bytes, not characters, as in the two reading benchmarks.
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteBody)->Unit(benchmark::kMillisecond);

void BM_ReadBody(benchmark::State& state)
{
    const QByteArray& data = sharedStoredBody();
    int length = 0;
    for (auto _ : state) {
        std::optional<AttributedText> text = attributedText(data);
        length = text->length();
        benchmark::DoNotOptimize(text);
    }
    state.counters["stored_MB"] = double(data.size()) / 1e6;
    state.counters["characters"] = length;
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ReadBody)->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& state)
{
    const QByteArray& data = sharedStoredBody();
    // Starts from the stored bytes, not from an already decoded text, so its throughput compares
    // directly with BM_ReadBody.
    for (auto _ : state)
        benchmark::DoNotOptimize(plainText(data, QString()));
    state.SetBytesProcessed(state.iterations() * sharedStoredBody().size());
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
