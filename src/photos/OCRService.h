#pragma once

#include "photos/OCRError.h"
#include "photos/TextRecognizer.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QThreadPool;

namespace pellora {

// Reads the text of an image: decodes it (orientation applied, transparency laid on white),
// hands the pixels to the recogniser on a worker, drops the lines that are screen furniture
// (see OCRLineFilter), collapses blank lines and reports the mean confidence.
//
// Recognition never runs on the caller's thread: at most two run at once on the service's own
// workers, the rest wait their turn. Results arrive through the returned future; a GUI caller
// continues on its own thread with QFuture::then(receiver, ...), so a receiver that is gone by
// then receives nothing. Destroying the service drops the recognitions still queued, asks the
// running ones to stop and waits for them, so quitting does not wait for a page to be read.
class OCRService {
public:
    using OCRError = pellora::OCRError;

    struct OCRResult {
        QString text;            // filtered and cleaned up; may be empty
        double confidence = 0.0; // mean over every recognised line, 0 to 1; 0 when none
        qint64 lineCount = 0;    // lines recognised, before filtering

        friend bool operator==(const OCRResult&, const OCRResult&) = default;
    };

    // Every caller of the app asks for this list.
    static QStringList defaultLanguages() { return { QStringLiteral("en-US") }; }
    static constexpr int maxConcurrentRecognitions = 2;

    explicit OCRService(std::shared_ptr<TextRecognizer> recognizer);
    ~OCRService();
    OCRService(const OCRService&) = delete;
    OCRService& operator=(const OCRService&) = delete;

    // The text of an encoded image (any format Qt decodes). Fails with OCRError: invalidImage
    // when the bytes are no image (or one too large to decode), visionError when the recogniser
    // fails. An image without text is a success with empty text.
    QFuture<OCRResult> extractText(const QByteArray& imageData, RecognitionLevel level,
                                   const QStringList& languages);

    // The text of an image in memory, as recognised from its JPEG encoding at `jpegQuality`
    // (what the text capture does with a picked image). The encoding runs on the worker too.
    // An image that cannot be encoded fails with invalidImage.
    QFuture<OCRResult> extractText(const QImage& image, double jpegQuality, RecognitionLevel level,
                                   const QStringList& languages);

    // Image work of the photo roads (decoding picked files, shrinking and encoding them) on the
    // same workers, taken before any recognition still waiting for one. The future carries the
    // job's value; it is cancelled when the job throws or the service goes before it ran.
    template <typename Job>
    QFuture<std::invoke_result_t<Job>> runImageWork(Job job)
    {
        using Result = std::invoke_result_t<Job>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        startImageWork([promise, job = std::move(job)]() mutable {
            try {
                promise->addResult(job());
            } catch (...) {
                promise->future().cancel();
            }
            promise->finish();
        });
        return future;
    }

    // Turns the recognised lines into the result: mean confidence over all observations (those
    // without a candidate count in the divisor), lines filtered, runs of blank lines cut to
    // one, ends trimmed.
    static OCRResult processObservations(const std::vector<TextObservation>& observations);

private:
    void startImageWork(std::function<void()> job);
    OCRResult recognize(const QByteArray& imageData, const RecognitionRequest& request) const;

    std::shared_ptr<TextRecognizer> m_recognizer;
    std::unique_ptr<QThreadPool> m_pool;
    // Set once, by the destructor; read by the running recognitions.
    std::atomic<bool> m_stopping { false };
};

} // namespace pellora
