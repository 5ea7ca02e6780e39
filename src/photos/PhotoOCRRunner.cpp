#include "photos/PhotoOCRRunner.h"

#include "photos/PhotoProcessing.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/PhotoChunks.h"

#include <QFuture>

#include <memory>

namespace pellora {

PhotoOCRRunner::PhotoOCRRunner(ModelContext& context, OCRService& service, Clock clock, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_service(service)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

void PhotoOCRRunner::runPhotoOCR(PhotoAttachment& photo)
{
    const QString photoId = photo.id();
    const std::optional<QByteArray>& imageData = photo.imageData();
    if (!imageData) {
        m_runs.remove(photoId);
        photo.setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::failed));
        emit photoOCRFinished(photoId, PhotoAttachment::OCRStatus::failed);
        return;
    }
    photo.setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::processing));

    const quint64 token = m_nextToken++;
    m_runs.insert(photoId, token);
    QFuture<OCRService::OCRResult> future
        = m_service.extractText(*imageData, RecognitionLevel::accurate, OCRService::defaultLanguages());
    // With `this` as the context the continuation runs on the GUI thread, and not at all once
    // the runner is gone.
    future.then(this, [this, photoId, token](QFuture<OCRService::OCRResult> done) {
        finishRun(photoId, token, std::move(done));
    });
}

void PhotoOCRRunner::finishRun(const QString& photoId, quint64 token, QFuture<OCRService::OCRResult> future)
{
    const auto current = m_runs.constFind(photoId);
    if (current == m_runs.cend() || current.value() != token)
        return; // replaced by a newer run
    m_runs.remove(photoId);

    PhotoAttachment* photo = findPhoto(photoId);
    if (photo == nullptr)
        return; // the photo, or its note, was deleted while its text was being read

    try {
        const OCRService::OCRResult result = future.result();
        photo->setOcrText(result.text);
        photo->setOcrConfidence(result.confidence);
        photo->setOcrProcessedAt(m_clock());
        photo->setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::completed));
        if (!result.text.isEmpty())
            rebuildPhotoChunks(*photo, m_context);
        m_context.save(); // a failed save leaves the changes for the next one
        emit photoOCRFinished(photoId, PhotoAttachment::OCRStatus::completed);
    } catch (...) {
        // Every failure reads the same to the user: the badge and the detail sheet say so.
        photo->setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::failed));
        emit photoOCRFinished(photoId, PhotoAttachment::OCRStatus::failed);
    }
}

PhotoAttachment* PhotoOCRRunner::findPhoto(const QString& photoId) const
{
    const auto found = m_context.fetch<PhotoAttachment>([&photoId](const PhotoAttachment& photo) {
        return photo.id() == photoId && !(photo.note() != nullptr && photo.note()->isDeleted());
    });
    return found.empty() ? nullptr : found.front();
}

int PhotoOCRRunner::resumeUnfinishedRuns()
{
    const QString pending = PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::pending);
    const QString processing = PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::processing);
    const auto unfinished = m_context.fetch<PhotoAttachment>([&](const PhotoAttachment& photo) {
        return (photo.ocrStatus() == pending || photo.ocrStatus() == processing) && !isRunning(photo.id());
    });
    for (PhotoAttachment* photo : unfinished)
        runPhotoOCR(*photo);
    return static_cast<int>(unfinished.size());
}

std::vector<PhotoAttachment*> PhotoOCRRunner::attachImages(Note& note, const QList<QImage>& images)
{
    std::vector<PhotoAttachment*> added;
    const qint64 existing = static_cast<qint64>(note.photos().size());
    for (qsizetype index = 0; index < images.size(); ++index) {
        const QImage& image = images[index];
        auto photo = std::make_unique<PhotoAttachment>(
            jpegData(downscaledImage(image, storedImageMaxDimension), storedImageQuality),
            jpegData(downscaledImage(image, thumbnailMaxDimension), thumbnailQuality), existing + index, &note);
        added.push_back(m_context.insert(std::move(photo)));
    }
    for (PhotoAttachment* photo : added)
        runPhotoOCR(*photo);
    return added;
}

} // namespace pellora
