// Time from a chat question to the first streamed piece of its answer, on the benchmark-size
// model (~254M parameters, f16, random weights), through the chat-model service: five sources of
// 800 characters each, fitted into the prompt, read by the engine, then the first token sampled.
// See bench/README.md.
#include "llm/GemmaPromptBuilder.h"
#include "llm/GemmaService.h"
#include "llm/LLM.h"
#include "llm/LLMCore.h"
#include "llm/ModelDownloadService.h"
#include "llm/PromptSource.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pellora {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Five passages of exactly 800 characters. Prose reads at about four characters a token, so all
// five fit whole on the first try; figures and codes read at about one token a character, so the
// service has to try shorter passages and fewer sources first.
QList<PromptSource> fiveSources(bool dense)
{
    static const QStringList words = {"the", "meeting", "notes", "project", "budget", "review", "we", "agreed",
                                      "to", "move", "launch", "date", "because", "design", "team", "needs",
                                      "more", "time", "for", "testing", "customer", "feedback", "was", "positive"};
    QRandomGenerator random(42);
    QList<PromptSource> sources;
    for (int i = 0; i < 5; ++i) {
        QString text;
        while (text.size() < 800) {
            if (dense)
                text += QStringLiteral("INV-%1 %2.%3 ").arg(random.bounded(100000)).arg(random.bounded(10000)).arg(random.bounded(100));
            else
                text += words[random.bounded(words.size())] + (random.bounded(12) == 0 ? ". " : " ");
        }
        text.truncate(800);
        sources.append({QStringLiteral("Note: Source %1").arg(i + 1), text});
    }
    return sources;
}

const QString question = QStringLiteral("What did we decide about the launch date and the budget?");

// The service with the benchmark model loaded, made once.
struct LoadedService {
    QTemporaryDir documents;
    std::unique_ptr<ModelDownloadService> downloads;
    std::unique_ptr<GemmaService> service;
    QString error;

    LoadedService()
    {
        const QString model = test::benchmarkLlamaModelPath();
        if (model.isEmpty()) {
            error = QStringLiteral("the benchmark model could not be generated");
            return;
        }
        ModelDownloadService::Environment environment;
        environment.documentsFolder = documents.path();
        environment.cacheFolder = documents.filePath(QStringLiteral("cache"));
        downloads = std::make_unique<ModelDownloadService>(environment);
        if (!QFile::link(model, downloads->modelFilePath())) {
            error = QStringLiteral("the model could not be linked into the Documents folder");
            return;
        }
        service = std::make_unique<GemmaService>(*downloads);
        try {
            service->loadModel().waitForFinished();
        } catch (const GemmaError& failure) {
            error = failure.errorDescription();
            service.reset();
            return;
        }
        // One untimed read first: the first decode of a process pays for setting up buffers.
        service->llm()->core()->submit([](LLMCore& engine) {
            engine.prefillPrompt(QStringLiteral("Warm up the engine."));
            engine.resetSession();
            return 0;
        }).get();
    }
};

LoadedService& loadedService()
{
    static LoadedService loaded;
    return loaded;
}

// The per-source character budget the service settled on.
qsizetype budgetOf(const QList<PromptSource>& sources, int64_t sourcesUsed)
{
    const FittedPrompt prompt = loadedService().service->answer(question, sources, std::nullopt).result();
    for (const qsizetype budget : GemmaPromptBuilder::sourceBudgets) {
        if (GemmaPromptBuilder::buildPrompt(question, sources, sourcesUsed, budget, std::nullopt) == prompt.text)
            return budget;
    }
    return 0;
}

// Each stage on its own: the service fits the prompt, then the engine reads the text the
// service would give it and samples one token, as the first step of an answer does.
void BM_QuestionToFirstTokenByStage(benchmark::State& state)
{
    LoadedService& loaded = loadedService();
    if (!loaded.service) {
        state.SkipWithError(loaded.error.toStdString().c_str());
        return;
    }
    const QList<PromptSource> sources = fiveSources(state.range(0) == 1);
    const std::shared_ptr<LLM> llm = loaded.service->llm();
    const std::shared_ptr<LLMCore> core = llm->core();

    double fitting = 0, prefill = 0, firstToken = 0;
    int64_t promptTokens = 0, sourcesUsed = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const FittedPrompt prompt = loaded.service->answer(question, sources, std::nullopt).result();
        const Clock::time_point fitted = Clock::now();

        const QString engineText = llm->preprocess()(prompt.text, {}, ThinkingMode::none);
        const bool read = core->submit([&engineText](LLMCore& engine) { return engine.prefillPrompt(engineText); }).get();
        const Clock::time_point prefilled = Clock::now();
        core->submit([](LLMCore& engine) {
                engine.backend().resetSampler();
                return engine.sampleNextToken({});
            })
            .get();
        const Clock::time_point sampled = Clock::now();
        promptTokens = core->submit([](LLMCore& engine) {
                               const int32_t count = engine.currentTokenCount();
                               engine.resetSession();
                               return count;
                           })
                           .get();
        if (!read) {
            state.SkipWithError("the engine refused the prompt");
            return;
        }

        fitting += millisecondsBetween(start, fitted);
        prefill += millisecondsBetween(fitted, prefilled);
        firstToken += millisecondsBetween(prefilled, sampled);
        sourcesUsed = prompt.sourceCount;
        state.SetIterationTime(std::chrono::duration<double>(sampled - start).count());
    }
    const double iterations = double(state.iterations());
    const double total = fitting + prefill + firstToken;
    state.counters["fitting_ms"] = fitting / iterations;
    state.counters["prefill_ms"] = prefill / iterations;
    state.counters["first_token_ms"] = firstToken / iterations;
    state.counters["fitting_share_pct"] = total > 0 ? 100.0 * fitting / total : 0;
    state.counters["prompt_tokens"] = double(promptTokens);
    state.counters["sources_used"] = double(sourcesUsed);
    state.counters["source_budget"] = double(budgetOf(sources, sourcesUsed));
}

// The whole road as the chat takes it: answer(), then generateStream() until the first piece
// arrives, then Stop.
void BM_QuestionToFirstPieceThroughService(benchmark::State& state)
{
    LoadedService& loaded = loadedService();
    if (!loaded.service) {
        state.SkipWithError(loaded.error.toStdString().c_str());
        return;
    }
    const QList<PromptSource> sources = fiveSources(state.range(0) == 1);
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool gotPiece = false;
        bool finished = false;
        Clock::time_point firstPiece;

        const Clock::time_point start = Clock::now();
        const FittedPrompt prompt = loaded.service->answer(question, sources, std::nullopt).result();
        loaded.service->generateStream(prompt.text,
                                       {[&](const QString&) {
                                            std::lock_guard lock(mutex);
                                            if (!gotPiece) {
                                                gotPiece = true;
                                                firstPiece = Clock::now();
                                                changed.notify_all();
                                            }
                                        },
                                        [&] {
                                            std::lock_guard lock(mutex);
                                            finished = true;
                                            changed.notify_all();
                                        }});
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return gotPiece || finished; });
        }
        loaded.service->stopGeneration();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished; });
        if (!gotPiece) {
            state.SkipWithError("the answer ended without a piece");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstPiece - start).count());
        lock.unlock();
        // The conversation object publishes on this thread; let it.
        QCoreApplication::processEvents();
    }
}

void sourceKinds(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("dense")->Arg(0)->Arg(1);
}

BENCHMARK(BM_QuestionToFirstTokenByStage)->Apply(sourceKinds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuestionToFirstPieceThroughService)
    ->Apply(sourceKinds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace pellora

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    pellora::test::silenceModelLogging();
    const int status = pellora::bench::runBenchmarks(argc, argv);
    // The model goes before the application object it publishes to.
    pellora::loadedService().service.reset();
    return status;
}
