// Time from a chat question to the first streamed piece of its answer, through the chat-model
// service: five sources of 800 characters each, fitted into the prompt, read by the engine, then
// the first token sampled; and the generation rate after it, read on this (the GUI) thread as the
// chat reads it, against the plain llama.cpp loop on the same model and threads. On the
// benchmark-size model (~254M parameters, f16) and on a model of the chat model's size (gemma3n,
// 4B effective parameters, Q4_K_M, 262,144-token vocabulary); both have random weights.
// See bench/README.md.
#include "PlainLlamaLoop.h"

#include "chat/ChatAnswerStream.h"
#include "chat/GemmaChatModelService.h"
#include "llm/GemmaPromptBuilder.h"
#include "llm/GemmaService.h"
#include "llm/LLM.h"
#include "llm/LLMCore.h"
#include "llm/MachineResources.h"
#include "llm/ModelDownloadService.h"
#include "llm/PromptSource.h"
#include "support/TinyModels.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <llama.h>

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

enum class ModelSize { benchmark, chat };

// The service with one of the two models loaded, made once per model.
struct LoadedService {
    QTemporaryDir documents;
    std::unique_ptr<ModelDownloadService> downloads;
    std::shared_ptr<GemmaService> service;
    QString modelPath;
    QString error;

    explicit LoadedService(ModelSize size)
    {
        modelPath = size == ModelSize::chat ? test::chatSizeModelPath() : test::benchmarkLlamaModelPath();
        if (modelPath.isEmpty()) {
            error = QStringLiteral("the benchmark model could not be generated");
            return;
        }
        ModelDownloadService::Environment environment;
        environment.documentsFolder = documents.path();
        environment.cacheFolder = documents.filePath(QStringLiteral("cache"));
        downloads = std::make_unique<ModelDownloadService>(environment);
        if (!QFile::link(modelPath, downloads->modelFilePath())) {
            error = QStringLiteral("the model could not be linked into the Documents folder");
            return;
        }
        service = std::make_shared<GemmaService>(*downloads);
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

std::unique_ptr<LoadedService>& loadedSlot(ModelSize size)
{
    static std::unique_ptr<LoadedService> benchmarkSize, chatSize;
    return size == ModelSize::chat ? chatSize : benchmarkSize;
}

LoadedService& loadedService(ModelSize size = ModelSize::benchmark)
{
    std::unique_ptr<LoadedService>& slot = loadedSlot(size);
    if (!slot)
        slot = std::make_unique<LoadedService>(size);
    return *slot;
}

// The per-source character budget the service settled on.
qsizetype budgetOf(LoadedService& loaded, const QList<PromptSource>& sources, int64_t sourcesUsed)
{
    const FittedPrompt prompt = loaded.service->answer(question, sources, std::nullopt).result();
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
    LoadedService& loaded = loadedService(ModelSize(state.range(1)));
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
    state.counters["source_budget"] = double(budgetOf(loaded, sources, sourcesUsed));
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

// The answer as the chat receives it: the question with its five prose sources fitted by the
// service, streamed through the chat's answer stream to this thread's event loop (this thread is
// the GUI thread here), from the question to the first piece and then `kRateTokens` tokens more;
// then Stop. The plain loop reads a prompt of the same number of tokens and generates as many
// tokens on the same model, threads and sampler chain. Each iteration runs both, taking turns at
// going first.
constexpr int kRateTokens = 48;

struct ServiceRun {
    double firstPieceMs = 0;
    double seconds = 0; // from the first piece to the last counted one
    int tokens = 0;     // decoded by the engine in that time
    int promptTokens = 0;
    bool ok = false;
};

ServiceRun answerThroughService(LoadedService& loaded, GemmaChatModelService& chat, const QList<CitationSource>& sources)
{
    ServiceRun run;
    const std::shared_ptr<LLMCore> core = loaded.service->llm()->core();
    const Clock::time_point start = Clock::now();
    const ChatPrompt prompt = chat.answer(question, sources, std::nullopt).result();
    const std::shared_ptr<ChatAnswerStream> stream = chat.generateStream(prompt.text);
    QEventLoop loop;
    Clock::time_point first;
    int32_t firstCount = 0;
    int pieces = 0;
    bool stopped = false;
    QObject::connect(stream.get(), &ChatAnswerStream::pieceArrived, &loop, [&](const QString&) {
        const int32_t count = core->currentTokenCount();
        if (pieces++ == 0) {
            first = Clock::now();
            firstCount = count;
            run.firstPieceMs = millisecondsBetween(start, first);
            run.promptTokens = count - 1;
            return;
        }
        if (!stopped && count - firstCount >= kRateTokens) {
            run.seconds = std::chrono::duration<double>(Clock::now() - first).count();
            run.tokens = count - firstCount;
            stopped = true;
            chat.stopGeneration();
        }
    });
    QObject::connect(stream.get(), &ChatAnswerStream::finished, &loop, &QEventLoop::quit);
    if (!stream->isFinished())
        loop.exec();
    run.ok = run.tokens > 0;
    return run;
}

void BM_AnswerThroughServiceToGuiThread(benchmark::State& state)
{
    const ModelSize size = ModelSize(state.range(0));
    LoadedService& loaded = loadedService(size);
    if (!loaded.service) {
        state.SkipWithError(loaded.error.toStdString().c_str());
        return;
    }
    GemmaChatModelService chat(loaded.service);
    QList<CitationSource> sources;
    for (const PromptSource& source : fiveSources(false)) {
        CitationSource cited{};
        cited.parentInfo = source.label;
        cited.fullText = source.text;
        sources.append(cited);
    }

    // The plain loop on its own copy of the model, with the service's threads and sampling.
    const QByteArray path = QFile::encodeName(loaded.modelPath);
    bench::ModelPtr model(llama_model_load_from_file(path.constData(), llama_model_default_params()));
    if (!model) {
        state.SkipWithError("the plain loop could not load the model");
        return;
    }
    SamplingSettings sampling;
    sampling.seed = 1234;
    const int threads = int(MachineResources::processorCount());
    bench::PlainLoop plain(model.get(), GemmaService::maxContextTokens, threads, sampling);
    std::string plainPrompt;

    double serviceSeconds = 0, serviceTokens = 0, plainSeconds = 0, plainTokens = 0, firstPiece = 0;
    int promptTokens = 0;
    bool serviceFirst = true;
    const auto runService = [&]() {
        const ServiceRun run = answerThroughService(loaded, chat, sources);
        QCoreApplication::processEvents(); // the conversation object's published texts
        if (!run.ok)
            return false;
        firstPiece += run.firstPieceMs;
        serviceSeconds += run.seconds;
        serviceTokens += run.tokens;
        promptTokens = run.promptTokens;
        state.SetIterationTime(run.firstPieceMs / 1000.0);
        return true;
    };
    const auto runPlain = [&]() {
        if (plainPrompt.empty())
            plainPrompt = bench::promptOfTokens(llama_model_get_vocab(model.get()), std::max(promptTokens, 2));
        plain.clear();
        Clock::time_point begin;
        const int made = plain.generate(plainPrompt, kRateTokens, [&] { begin = Clock::now(); });
        plainSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
        plainTokens += std::max(made, 0);
        return made > 0;
    };
    for (auto _ : state) {
        // The service goes first in the first round: the plain loop takes its prompt length from it.
        const bool ok = serviceFirst ? runService() && runPlain() : runPlain() && runService();
        serviceFirst = !serviceFirst;
        if (!ok) {
            state.SkipWithError("an answer failed");
            return;
        }
    }
    const double iterations = double(state.iterations());
    const double serviceRate = serviceSeconds > 0 ? serviceTokens / serviceSeconds : 0;
    const double plainRate = plainSeconds > 0 ? plainTokens / plainSeconds : 0;
    state.counters["first_piece_ms"] = firstPiece / iterations;
    state.counters["prompt_tokens"] = promptTokens;
    state.counters["threads"] = threads;
    state.counters["service_tokens_per_second"] = serviceRate;
    state.counters["plain_tokens_per_second"] = plainRate;
    state.counters["ratio"] = plainRate > 0 ? serviceRate / plainRate : 0;
}


void sourceKinds(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("dense")->Arg(0)->Arg(1);
}

// Prose and figures on the benchmark-size model; prose on the chat-size model, once (its prompt
// takes tens of seconds or more to read on a few processors; use --benchmark_repetitions).
BENCHMARK(BM_QuestionToFirstTokenByStage)
    ->ArgNames({"dense", "chat_size"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_QuestionToFirstTokenByStage)
    ->ArgNames({"dense", "chat_size"})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_QuestionToFirstPieceThroughService)
    ->Apply(sourceKinds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// The chat-size model takes minutes per iteration on a few processors: one iteration there (use
// --benchmark_repetitions for more).
BENCHMARK(BM_AnswerThroughServiceToGuiThread)
    ->ArgName("chat_size")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_AnswerThroughServiceToGuiThread)
    ->ArgName("chat_size")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

void releaseServices()
{
    loadedSlot(ModelSize::benchmark).reset();
    loadedSlot(ModelSize::chat).reset();
}

} // namespace pellora

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    pellora::test::silenceModelLogging();
    const int status = pellora::bench::runBenchmarks(argc, argv);
    // The models go before the application object they publish to.
    pellora::releaseServices();
    return status;
}
