/*
 * Loads the chat model, fits prompts to it and streams its answers. Loading and prompt fitting run
 * as jobs on m_actor, while answers run on m_generator, which a running answer occupies until it
 * ends. The usual path is loadModel(), then answer() for a fitted prompt, then generateStream()
 * with that prompt; stopGeneration() may come at any point. m_mutex guards the model pointer, the
 * load in flight and the two generation flags, and is released before promises are finished or
 * sinks are called.
 */
#include "llm/GemmaService.h"
#include "base/ComputeTeams.h"

#include "llm/GemmaPromptBuilder.h"
#include "llm/LLM.h"
#include "llm/LLMError.h"
#include "llm/LlamaEngineBackend.h"
#include "llm/MachineResources.h"
#include "llm/MarkedPrompt.h"
#include "llm/MarkedPromptBackend.h"
#include "llm/ModelDownloadService.h"
#include "llm/Template.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>

namespace pellora {

namespace {

QFuture<void> finishedLoad()
{
    // A promise destroyed unfinished would leave its future cancelled, so it is started and
    // finished here to report success.
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

QString gibibytes(double bytes, int decimals)
{
    // Divides by 2^30, so 4294967296 bytes with one decimal gives "4.0 GB".
    return QString::asprintf(decimals == 0 ? "%.0f GB" : "%.1f GB", bytes / double(uint64_t(1) << 30));
}

} // namespace

QString GemmaService::modelFileUnreadableMessage()
{
    return QStringLiteral("The model file couldn't be opened. Try deleting and downloading it again in Settings.");
}

QString GemmaService::modelNotLoadedText()
{
    return QStringLiteral("Model not loaded. Please download the AI model in Settings.");
}

QString GemmaService::busyText()
{
    return GemmaError::generationFailed(QStringLiteral("Another answer is still being written.")).errorDescription();
}

GemmaService::GemmaService(ModelDownloadService& downloadService, Environment environment)
    : m_downloadService(downloadService)
    , m_environment(std::move(environment))
    , m_homeThread(QThread::currentThread())
{
    // Empty hooks get the real machine and model functions, so later code calls them without
    // testing for null.
    if (!m_environment.physicalMemory)
        m_environment.physicalMemory = MachineResources::physicalMemoryBytes;
    if (!m_environment.processorCount)
        m_environment.processorCount = MachineResources::processorCount;
    if (!m_environment.createModel)
        m_environment.createModel = createGemmaModel;
}

// Queued jobs capture this, so both executors are shut down while the members still exist.
// Stopping first keeps the wait for a running answer short.
GemmaService::~GemmaService()
{
    stopGeneration();
    m_generator.shutdown(SerialExecutor::Mode::finishQueued);
    m_actor.shutdown(SerialExecutor::Mode::finishQueued);
}

QUrl GemmaService::modelURL() const
{
    return QUrl::fromLocalFile(m_downloadService.modelFilePath());
}

bool GemmaService::isModelLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_llm != nullptr;
}

// The caller gets shared ownership, so the model stays alive while it is used outside the lock.
std::shared_ptr<LLM> GemmaService::llm() const
{
    std::lock_guard lock(m_mutex);
    return m_llm;
}

bool GemmaService::isGenerating() const
{
    std::lock_guard lock(m_mutex);
    return m_isGenerating;
}

// ---- Loading ----

QFuture<void> GemmaService::loadModel()
{
    auto promise = std::make_shared<QPromise<void>>();
    {
        std::lock_guard lock(m_mutex);
        // The model is several gigabytes: a second caller shares the load under way instead of
        // holding a second copy, and a loaded model is never loaded again.
        if (m_llm)
            return finishedLoad();
        if (m_loadInFlight)
            return *m_loadInFlight;
        // Started and stored under the same lock as the checks above, so two simultaneous callers
        // cannot both begin a load.
        promise->start();
        m_loadInFlight = promise->future();
    }

    // The file check runs here, outside the lock: it updates the download service's observable
    // state, whose observers may call back into this service.
    const bool hasFile = QThread::currentThread() == m_downloadService.thread()
        ? m_downloadService.checkModelStatus()
        : QFileInfo(m_downloadService.modelFilePath()).isFile();
    if (!hasFile) {
        {
            // Cleared before the promise finishes: a caller that reacts to the failure by trying
            // again starts a new load instead of receiving this failed future. Callers that joined
            // in the meantime get the same exception.
            std::lock_guard lock(m_mutex);
            m_loadInFlight.reset();
        }
        promise->setException(GemmaError::modelNotFound());
        promise->finish();
        return promise->future();
    }

    const QFuture<void> future = promise->future();
    // When the executor refuses the job, nobody else would finish the promise, so it is failed
    // here.
    if (!m_actor.post([this, promise] { runLoad(promise); })) {
        {
            std::lock_guard lock(m_mutex);
            m_loadInFlight.reset();
        }
        promise->setException(GemmaError::loadFailed(modelFileUnreadableMessage()));
        promise->finish();
    }
    return future;
}

// Returns the reason for refusing this machine, or nothing when it will do. threadCount is written
// only in the second case.
std::optional<GemmaError> GemmaService::checkMachine(int32_t& threadCount) const
{
    const uint64_t memory = m_environment.physicalMemory();
    // Exactly the required amount is enough. The device's size is shown with one decimal and the
    // requirement as a whole number.
    if (memory < requiredMemoryBytes)
        return GemmaError::insufficientMemory(gibibytes(double(memory), 1), gibibytes(double(requiredMemoryBytes), 0));

    const int64_t processors = m_environment.processorCount();
    if (processors < 1 || processors > INT32_MAX)
        return GemmaError::loadFailed(modelFileUnreadableMessage());
    // The count is capped at 1 << 20 (1048576) before it is narrowed to int.
    threadCount = int32_t(ComputeTeams::chatThreads(int(std::min<int64_t>(processors, 1 << 20))));
    return std::nullopt;
}

// Runs on m_actor after loadModel() has registered the promise. Every way out clears
// m_loadInFlight first and finishes the promise second.
void GemmaService::runLoad(const std::shared_ptr<QPromise<void>>& promise)
{
    const auto fail = [this, &promise](const GemmaError& error) {
        {
            std::lock_guard lock(m_mutex);
            m_loadInFlight.reset();
        }
        promise->setException(error);
        promise->finish();
    };

    int32_t threadCount = 1;
    if (const std::optional<GemmaError> refusal = checkMachine(threadCount)) {
        fail(*refusal);
        return;
    }

    // A new random seed for each load, so sampling does not repeat the same sequence from one load
    // to the next.
    const ModelRequest request{m_downloadService.modelFilePath(), threadCount, QRandomGenerator::system()->generate()};
    std::unique_ptr<LLM> made;
    try {
        // The factory may report failure by throwing or by returning null; both end in the same
        // load error, and no exception leaves the job.
        made = m_environment.createModel(request);
    } catch (...) {
        made.reset();
    }
    if (!made) {
        fail(GemmaError::loadFailed(modelFileUnreadableMessage()));
        return;
    }
    // The object publishes its growing answer on the thread the service lives on.
    if (made->thread() == QThread::currentThread() && m_homeThread)
        made->moveToThread(m_homeThread);

    {
        // The model is stored and the load in flight cleared in one step. Between two separate
        // locks, loadModel() could see neither and start a second load. The thread move above
        // comes first because other threads can reach the model from here on.
        std::lock_guard lock(m_mutex);
        m_llm = std::shared_ptr<LLM>(made.release());
        m_loadInFlight.reset();
    }
    // Whoever waits on the future finds isModelLoaded() already true.
    promise->finish();
}

// Default model factory. It returns null when the engine reports an LLMFailure; other exceptions
// pass through to the catch in runLoad().
std::unique_ptr<LLM> GemmaService::createGemmaModel(const ModelRequest& request)
{
    installQuietGgmlLogging();
    const Template gemma = Template::gemma();
    const QByteArray path = QFile::encodeName(request.path);
    const int32_t threads = request.threadCount;

    LLM::Options options;
    options.sampling.seed = request.seed;
    options.sampling.topK = 40;
    options.sampling.topP = 0.95f;
    options.sampling.temp = 0.8f;
    options.sampling.repeatPenalty = 1.2f;
    options.sampling.repetitionLookback = 64;
    options.historyLimit = 8;
    options.maxTokenCount = maxContextTokens;

    const SamplingSettings sampling = options.sampling;

    std::shared_ptr<LLMCore> core;
    try {
        core = LLMCore::create(
            [path, threads]() -> std::unique_ptr<EngineBackend> {
                LlamaModelHandle model = loadLlamaModel(path);
                if (!model)
                    throw LLMFailure(LLMError::modelLoadFailed);
                // The context never exceeds the length the model was trained on, even where
                // maxContextTokens would allow more.
                const int32_t contextSize = std::min(trainingContextLength(*model), maxContextTokens);
                std::unique_ptr<EngineBackend> backend = makeLlamaEngineBackend(std::move(model), contextSize, threads);
                if (!backend)
                    throw LLMFailure(LLMError::contextCreationFailed);
                // The wrapper takes over the llama backend and is what the engine talks to,
                // matching the marked prompts that the preprocess step below produces.
                return std::make_unique<MarkedPromptBackend>(std::move(backend));
            },
            sampling);
    } catch (const LLMFailure&) {
        return nullptr;
    }

    // The engine gets the stop sequence but no thinking markers: answers are never split into
    // answer and thinking text. Turn markers are marked so that only they can become control
    // tokens (MarkedPrompt).
    auto llm = std::make_unique<LLM>(std::move(core), gemma.stopSequence(), options, path);
    // The closure keeps its own copy of the template, since it is called long after this function
    // has returned.
    llm->setPreprocess([gemma](const QString& input, const History& history, ThinkingMode mode) {
        return MarkedPrompt::build(gemma, input, history, mode);
    });
    return llm;
}

// ---- Answering ----

QFuture<FittedPrompt> GemmaService::answer(const QString& question, const QList<PromptSource>& sources,
                                           const std::optional<PreviousExchange>& previousExchange)
{
    // QPromise cannot be copied, while the job below is; the shared pointer lets the job and the
    // fallback finish the same promise.
    auto promise = std::make_shared<QPromise<FittedPrompt>>();
    promise->start();
    const QFuture<FittedPrompt> future = promise->future();

    const auto fit = [this, question, sources, previousExchange, promise] {
        GemmaPromptBuilder::TokenCounter countTokens;
        // Without a model the counter stays empty and fit() returns one unchecked prompt. The
        // model is looked up when the job runs, so a load that finished while it was queued
        // counts.
        if (const std::shared_ptr<LLM> model = llm()) {
            // Counted as the model will read it: with the start-of-text token, and the prompt's
            // text never parsed for control tokens.
            countTokens = [core = model->core()](const QString& prompt) -> std::optional<int64_t> {
                try {
                    // Blocks this job until the engine has counted, once per candidate. A failure
                    // gives no count, and fit() then moves on to the next candidate.
                    return core
                        ->submit([prompt](LLMCore& engine) {
                            return int64_t(engine.encode(MarkedPrompt::content(prompt), true, false).size());
                        })
                        .get();
                } catch (...) {
                    return std::nullopt;
                }
            };
        }
        promise->addResult(GemmaPromptBuilder::fit(question, sources, previousExchange, countTokens));
        promise->finish();
    };
    // The refused job never ran, so the promise is still open; the prompt is built here on the
    // caller's thread, without counting.
    if (!m_actor.post(fit)) {
        promise->addResult(GemmaPromptBuilder::fit(question, sources, previousExchange, {}));
        promise->finish();
    }
    return future;
}

// Gives the answer to the sink piece by piece, then calls finished once. Refusals reach the sink
// before this call returns; otherwise pieces and the finish come later from other threads, so the
// sink must cope with both.
void GemmaService::generateStream(const QString& prompt, AnswerSink sink)
{
    std::shared_ptr<LLM> model;
    bool busy = false;
    {
        std::lock_guard lock(m_mutex);
        model = m_llm;
        if (model && m_isGenerating) {
            busy = true;
        } else if (model) {
            // The generator is claimed under the same lock as the test, so of two simultaneous
            // calls one gets it and the other is told it is busy. Clearing the stop flag keeps an
            // earlier stop from ending this answer.
            m_isGenerating = true;
            m_stopRequested = false;
        }
    }
    const auto answerAtOnce = [&sink](const QString& text) {
        if (sink.piece)
            sink.piece(text);
        if (sink.finished)
            sink.finished();
    };
    if (!model) {
        answerAtOnce(modelNotLoadedText());
        return;
    }
    if (busy) {
        // Never the other exchange's text, and its engine is left alone.
        answerAtOnce(busyText());
        return;
    }
    // The job holds its own reference to the model, which keeps it alive until the answer ends.
    const bool posted = m_generator.post([this, model, prompt, sink] { runGeneration(model, prompt, sink); });
    if (!posted) {
        {
            // Without giving up the claim, every later question would be told that an answer is
            // still being written.
            std::lock_guard lock(m_mutex);
            m_isGenerating = false;
        }
        answerAtOnce(QString());
    }
}

// Runs one whole exchange on m_generator, blocking until the reply is complete. Whatever happens,
// it ends by releasing the claim and calling finished.
void GemmaService::runGeneration(const std::shared_ptr<LLM>& model, const QString& prompt, const AnswerSink& sink)
{
    const auto yieldPiece = [&sink](const QString& piece) {
        if (sink.piece)
            sink.piece(piece);
    };
    // Shared with the update handler, which runs on the conversation object's worker thread.
    auto didReceiveOutput = std::make_shared<std::atomic<bool>>(false);
    // Installed before respond() so that the first piece is not missed. It copies the sink's
    // callback, so it does not refer to this function's arguments.
    model->setUpdate([didReceiveOutput, piece = sink.piece](const std::optional<QString>& text) {
        if (!text || text->isEmpty())
            return;
        *didReceiveOutput = true;
        if (piece)
            piece(*text);
    });

    // Catches a stop made while this job was still queued; the prompt is then never handed to the
    // model.
    bool stoppedBeforeStart = false;
    {
        std::lock_guard lock(m_mutex);
        stoppedBeforeStart = m_stopRequested;
    }

    bool exchangeRan = false;
    if (!stoppedBeforeStart) {
        std::future<LLM::Reply> reply = model->respond(prompt, ThinkingMode::none);
        {
            // A stop that came before the engine took the prompt would be undone by the prompt's
            // prefill; this job runs after it.
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                model->core()->post([](LLMCore& engine) { engine.requestStop(); });
        }
        try {
            const LLM::Reply result = reply.get();
            // The conversation object can be busy on its own account, through a user outside this
            // service. exchangeRan stays false, so the history and session of that other exchange
            // are not reset below.
            if (result.status == LLM::ReplyStatus::busy) {
                yieldPiece(busyText());
            } else {
                exchangeRan = true;
                const QString finalText = result.text;
                // The full text is passed on only when no piece arrived, or the user would see the
                // answer twice. A bare "..." is not passed on as an answer.
                if (!*didReceiveOutput && !finalText.isEmpty() && finalText != QStringLiteral("..."))
                    yieldPiece(finalText);
            }
        } catch (...) {
            // A failed reply may have left part of the exchange in the context, so it is reset as
            // after a success. The sink gets no error text, only the finish.
            exchangeRan = true;
        }
    }

    // The handler holds the sink; later pieces have nowhere to go.
    model->setUpdate({});

    if (exchangeRan) {
        // Each question starts from an empty context; the previous exchange reaches the model
        // only through the prompt. The reset queues before any later prompt on the engine.
        model->setHistory({});
        model->core()->post([](LLMCore& engine) { engine.resetSession(); });
    }

    {
        // Released before finished is called, so a sink that asks the next question from there is
        // not turned away as busy.
        std::lock_guard lock(m_mutex);
        m_isGenerating = false;
        m_stopRequested = false;
    }
    if (sink.finished)
        sink.finished();
}

// Asks the running answer to end and returns without waiting for it; the sink still gets its
// finish from runGeneration().
void GemmaService::stopGeneration()
{
    std::shared_ptr<LLM> model;
    {
        std::lock_guard lock(m_mutex);
        model = m_llm;
        // The flag covers the time before the model has the prompt, when stopping the model would
        // have no effect. It is set only for a claimed generation, and runGeneration() reads it
        // both before and after respond().
        if (m_isGenerating)
            m_stopRequested = true;
    }
    if (!model)
        return;
    model->stop();
    // Also queued on the engine: a prompt it has been given but not read yet would otherwise
    // switch generation back on.
    model->core()->post([](LLMCore& engine) { engine.requestStop(); });
}

} // namespace pellora
