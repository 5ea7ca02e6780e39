/*
 * Recognises text in images on a private thread pool and cleans up what comes back. Both
 * extractText forms queue a job with runOn; the in-memory form encodes its image first, then both
 * go through recognize and processObservations. Failures are thrown inside the job and reach the
 * caller through the future. Jobs use the service and its stop flag directly, so the destructor
 * must outwait them.
 */
#include "photos/OCRService.h"

#include "base/Text.h"
#include "photos/OCRLineFilter.h"
#include "photos/PhotoProcessing.h"
#include "photos/RecognitionImage.h"

#include <QPromise>
#include <QThreadPool>

#include <utility>

namespace pellora {

OCRService::OCRService(std::shared_ptr<TextRecognizer> recognizer)
    : m_recognizer(std::move(recognizer))
    , m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(maxConcurrentRecognitions);
    // A worker ends as soon as no work waits, and the OpenMP threads Tesseract started on it end
    // with it: idle, they would still count against the processors and slow the chat's team.
    m_pool->setExpiryTimeout(0);
}

OCRService::~OCRService()
{
    // The order matters: the flag tells running recognitions to stop, clearing keeps queued ones
    // from starting, and the wait comes last because running jobs still use this object's members.
    m_stopping = true;
    m_pool->clear(); // their futures are cancelled
    m_pool->waitForDone();
}

namespace {

template <typename Job>
QFuture<OCRService::OCRResult> runOn(QThreadPool& pool, Job job)
{
    // QPromise can only be moved, so a shared pointer lets the job hold it. If the pool drops the
    // job unrun, the unfinished promise is destroyed and its future cancelled.
    auto promise = std::make_shared<QPromise<OCRService::OCRResult>>();
    QFuture<OCRService::OCRResult> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() mutable {
        try {
            promise->addResult(job());
        } catch (const OCRError& error) {
            promise->setException(error);
        } catch (const std::exception& error) {
            promise->setException(OCRError::visionError(QString::fromUtf8(error.what())));
        }
        promise->finish();
    });
    return future;
}

} // namespace

QFuture<OCRService::OCRResult> OCRService::extractText(const QByteArray& imageData, RecognitionLevel level,
                                                       const QStringList& languages)
{
    RecognitionRequest request { level, languages, true, &m_stopping };
    // The job owns copies of the bytes and the request, so the caller's may go away before a
    // worker is free.
    return runOn(*m_pool, [this, imageData, request] { return recognize(imageData, request); });
}

QFuture<OCRService::OCRResult> OCRService::extractText(const QImage& image, double jpegQuality,
                                                       RecognitionLevel level, const QStringList& languages)
{
    RecognitionRequest request { level, languages, true, &m_stopping };
    return runOn(*m_pool, [this, image, jpegQuality, request] {
        const std::optional<QByteArray> encoded = jpegData(image, jpegQuality);
        if (!encoded)
            throw OCRError::invalidImage();
        return recognize(*encoded, request);
    });
}

void OCRService::startImageWork(std::function<void()> job)
{
    // A picked photo waits for one recognition at most, not for every queued one.
    constexpr int aheadOfRecognitions = 1;
    // runOn queues at the default priority 0, so 1 moves this job ahead of waiting recognitions
    // without interrupting a running one.
    m_pool->start(std::move(job), aheadOfRecognitions);
}

OCRService::OCRResult OCRService::recognize(const QByteArray& imageData, const RecognitionRequest& request) const
{
    const std::optional<QImage> decoded = decodeImage(imageData);
    if (!decoded)
        throw OCRError::invalidImage();
    RecognitionOutput output = m_recognizer->recognize(opaqueOnWhite(*decoded), request);
    // The recogniser reports failure as a value; throwing it here lets runOn deliver it like the
    // decoding errors.
    if (output.failure)
        throw OCRError::visionError(*output.failure);
    return processObservations(output.observations);
}

OCRService::OCRResult OCRService::processObservations(const std::vector<TextObservation>& observations)
{
    if (observations.empty())
        return {};

    QStringList strings;
    double confidenceSum = 0.0;
    for (const TextObservation& observation : observations) {
        if (!observation.topCandidate)
            continue;
        strings.append(observation.topCandidate->string);
        confidenceSum += static_cast<double>(observation.topCandidate->confidence);
    }

    OCRResult result;
    // Confidences 0.9 and 0.6 plus one observation without a candidate give 1.5 / 3 = 0.5, with a
    // lineCount of 2. The early return above keeps the divisor from being zero.
    result.confidence = confidenceSum / static_cast<double>(observations.size());
    result.lineCount = strings.size();

    // A candidate that spans several lines is judged line by line.
    const QStringList lines = strings.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : lines) {
        if (isUsefulOCRLine(line, ocrUIWords(), ocrNoisePatterns()))
            kept.append(line);
    }
    QString text = kept.join(QLatin1Char('\n'));
    const QString threeBreaks = QStringLiteral("\n\n\n");
    // One pass is not enough for long runs, since replaced text is not scanned again: five breaks
    // become four, then three, then two.
    while (text.contains(threeBreaks))
        text.replace(threeBreaks, QStringLiteral("\n\n"));
    result.text = text::trimmedWhitespaceAndNewlines(text);
    return result;
}

} // namespace pellora
