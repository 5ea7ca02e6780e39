/*
 * Runs a speech model on one worker and hands results back through futures. load() queues the job
 * that makes the backend, and transcribe() queues jobs behind it on the same executor, so the
 * backend needs no lock. Jobs hold the shared Engine and not the handle; destroying the handle
 * sets a flag that the running job polls and waiting jobs check first. Exceptions are turned into
 * SpeechRecognitionFailure before they reach a future, and each promise is finished on success and
 * failure alike.
 */
#include "speech/SpeechRecognizer.h"

#include "base/SerialExecutor.h"
#include "speech/SpeechRecognitionFailure.h"
#include "speech/WhisperModelFile.h"
#include "speech/WhisperRecognizerBackend.h"

#include <QPromise>

#include <atomic>
#include <exception>

namespace pellora {

// Shared by the handle and every job it queued, so that a job in flight keeps the model alive.
struct SpeechRecognizer::Engine {
    SerialExecutor executor;
    std::unique_ptr<RecognizerBackend> backend; // touched only on the executor's thread
    std::atomic<bool> released = false;         // set when the last handle goes

    ~Engine()
    {
        if (executor.isCurrentThread()) {
            // Freed by the end of its last job, on the worker: nothing else can be queued.
            backend.reset();
            return;
        }
        // The model is freed on the worker that used it, after anything still queued.
        executor.post([this] { backend.reset(); });
        executor.shutdown(SerialExecutor::Mode::finishQueued);
        // Has nothing left to free once the posted job has run; it matters only if the executor
        // refused that job.
        backend.reset();
    }
};

namespace {

// Must be given a caught exception. A SpeechRecognitionFailure keeps its kind, so a cancellation
// still reads as cancelled; anything else becomes transcriptionFailed.
template <typename T>
void failPromise(QPromise<T>& promise, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SpeechRecognitionFailure& failure) {
        promise.setException(failure);
    } catch (const std::exception& other) {
        promise.setException(SpeechRecognitionFailure::transcriptionFailed(QString::fromLocal8Bit(other.what())));
    } catch (...) {
        promise.setException(SpeechRecognitionFailure::transcriptionFailed(QStringLiteral("An unknown error occurred.")));
    }
}

} // namespace

SpeechRecognizer::SpeechRecognizer(PrivateTag)
    : m_engine(std::make_shared<Engine>())
{
}

SpeechRecognizer::~SpeechRecognizer()
{
    m_engine->released = true;
}

std::unique_ptr<RecognizerBackend> SpeechRecognizer::loadWhisperModelFolder(const QString& modelFolder)
{
    const QString file = WhisperModelFile::findModelFile(modelFolder);
    if (file.isEmpty())
        throw SpeechRecognitionFailure::loadFailed(QStringLiteral("The speech model folder holds no model file."));
    return loadWhisperRecognizerBackend(file);
}

QFuture<std::shared_ptr<SpeechRecognizer>> SpeechRecognizer::load(const QString& modelFolder, BackendLoader loader)
{
    if (!loader)
        loader = loadWhisperModelFolder;
    auto recognizer = std::make_shared<SpeechRecognizer>(PrivateTag{});
    auto promise = std::make_shared<QPromise<std::shared_ptr<SpeechRecognizer>>>();
    promise->start();
    QFuture<std::shared_ptr<SpeechRecognizer>> future = promise->future();
    // The job needs its own pointer to the engine, because the recogniser is moved away into the
    // result.
    std::shared_ptr<Engine> engine = recognizer->m_engine;
    // The recogniser is handed over only once its model is loaded; until then the job owns it.
    engine->executor.post([engine, recognizer, promise, modelFolder, loader]() mutable {
        try {
            engine->backend = loader(modelFolder);
            if (!engine->backend)
                throw SpeechRecognitionFailure::loadFailed(QStringLiteral("The speech model could not be loaded."));
            promise->addResult(std::move(recognizer));
        } catch (...) {
            failPromise(*promise, std::current_exception());
        }
        // Reached after a result and after an exception; without it the future would stay
        // unfinished.
        promise->finish();
    });
    return future;
}

QFuture<TranscriptionResult> SpeechRecognizer::transcribe(std::vector<float> samples, DecodingOptions options,
                                                          ProgressCallback progress,
                                                          std::shared_ptr<const std::atomic<bool>> cancelled)
{
    auto promise = std::make_shared<QPromise<TranscriptionResult>>();
    promise->start();
    QFuture<TranscriptionResult> future = promise->future();
    const bool queued = m_engine->executor.post(
        [engine = m_engine, promise, samples = std::move(samples), options = std::move(options),
         progress = std::move(progress), cancelled = std::move(cancelled)] {
            try {
                // Asked on the worker while other threads may set either flag, hence the atomics.
                // The references stay valid because the backend call ends before the job does.
                const std::function<bool()> shouldAbort = [&engine, &cancelled] {
                    return engine->released.load() || (cancelled && cancelled->load());
                };
                // Checked before the model is touched, so jobs left waiting when the handle goes
                // end quickly. A missing backend counts as cancelled too.
                if (shouldAbort() || !engine->backend)
                    throw SpeechRecognitionFailure::cancelled();
                promise->addResult(engine->backend->transcribe(samples, options, progress, shouldAbort));
            } catch (...) {
                failPromise(*promise, std::current_exception());
            }
            promise->finish();
        });
    // A refused job will not run, so its promise has to be ended here or the caller would wait
    // forever.
    if (!queued) {
        promise->setException(SpeechRecognitionFailure::cancelled());
        promise->finish();
    }
    return future;
}

} // namespace pellora
