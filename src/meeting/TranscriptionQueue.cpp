/*
 * Chains transcription jobs through futures. Each job finishes its promise once its text is in,
 * and that starts the job waiting on it. The newest job is kept in m_running, which is what the
 * next enqueue() waits for.
 */
#include "meeting/TranscriptionQueue.h"

#include "base/FutureDelivery.h"
#include "speech/DecodingOptions.h"
#include "speech/SpeechRecognizer.h"

#include <QPromise>

namespace pellora {

TranscriptionQueue::TranscriptionQueue(QObject* parent)
    : QObject(parent)
{
}

QFuture<QString> TranscriptionQueue::enqueue(std::vector<float> samples, std::shared_ptr<SpeechRecognizer> engine)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> job = promise->future();

    auto run = [promise, samples = std::move(samples), engine = std::move(engine)]() mutable {
        if (!engine) {
            promise->addResult(QString());
            promise->finish();
            return;
        }
        engine->transcribe(std::move(samples), DecodingOptions::chunkTranscription())
            .then(QtFuture::Launch::Sync, [promise](QFuture<TranscriptionResult> result) {
                QString text;
                try {
                    text = result.result().text;
                } catch (...) {
                    // A chunk the recogniser could not read simply has no text.
                }
                // Reached after a failure too, with an empty text: finishing the promise is what
                // releases the next job.
                promise->addResult(text);
                promise->finish();
            });
    };

    // Waiting on the newest job is enough to keep the order: with A running and B waiting on A, C
    // waits on B.
    QFuture<void> previous = m_running;
    if (previous.isValid() && !previous.isFinished())
        whenFinished(this, previous, [run = std::move(run)](QFuture<void>) mutable { run(); });
    else
        run();
    m_running = QFuture<void>(job);
    return job;
}

void TranscriptionQueue::reset()
{
    m_running = QFuture<void>();
}

QFuture<void> TranscriptionQueue::running() const
{
    if (m_running.isValid())
        return m_running;
    return QtFuture::makeReadyFuture();
}

} // namespace pellora
