/*
 * Runs text recognition for stored photos and writes the outcome back. attachPhotos and
 * resumeUnfinishedRuns both go through runPhotoOCR, which marks the photo, registers a token under
 * its id in m_runs and passes the image bytes to the service; finishRun takes the finished future.
 * A result counts only while its token is the one registered for the id. Between the two steps
 * only the id and token are carried, not a pointer to the photo.
 */
#include "photos/PhotoOCRRunner.h"

#include "base/FutureDelivery.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/PhotoChunks.h"

#include <QFuture>

#include <memory>

namespace pellora {

// An empty clock is replaced here because calling an empty std::function throws; the fallback
// stamps UTC time.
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
        // Drops the entry of an earlier run, so its late result is ignored and isRunning turns
        // false before the signal.
        m_runs.remove(photoId);
        photo.setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::failed));
        emit photoOCRFinished(photoId, PhotoAttachment::OCRStatus::failed);
        return;
    }
    photo.setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::processing));

    const quint64 token = m_nextToken++;
    // Overwrites the token of a run still under way: if run 1 is waiting when run 2 starts, the
    // entry holds 2, and the result of run 1 no longer matches.
    m_runs.insert(photoId, token);
    QFuture<OCRService::OCRResult> future
        = m_service.extractText(*imageData, RecognitionLevel::accurate, OCRService::defaultLanguages());
    whenFinished(this, future, [this, photoId, token](const QFuture<OCRService::OCRResult>& done) {
        finishRun(photoId, token, done);
    });
}

void PhotoOCRRunner::finishRun(const QString& photoId, quint64 token, const QFuture<OCRService::OCRResult>& future)
{
    const auto current = m_runs.constFind(photoId);
    if (current == m_runs.cend() || current.value() != token)
        return; // replaced by a newer run
    // Removed before the photo is looked up, so a run whose photo is gone leaves no entry behind.
    // A slot of photoOCRFinished also sees the run as ended and can start another.
    m_runs.remove(photoId);

    PhotoAttachment* photo = findPhoto(photoId);
    if (photo == nullptr)
        return; // the photo, or its note, was deleted while its text was being read

    // A failed recognition carries its error and no result; one the service dropped as it went
    // away carries neither. Every failure reads the same to the user: the badge and the detail
    // sheet say so.
    if (future.resultCount() == 0) {
        photo->setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::failed));
        emit photoOCRFinished(photoId, PhotoAttachment::OCRStatus::failed);
        return;
    }
    const OCRService::OCRResult result = future.resultAt(0);
    photo->setOcrText(result.text);
    photo->setOcrConfidence(result.confidence);
    photo->setOcrProcessedAt(m_clock());
    photo->setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::completed));
    if (!result.text.isEmpty())
        rebuildPhotoChunks(*photo, m_context);
    m_context.save(); // a failed save leaves the changes for the next one
    emit photoOCRFinished(photoId, PhotoAttachment::OCRStatus::completed);
}

PhotoAttachment* PhotoOCRRunner::findPhoto(const QString& photoId) const
{
    const auto found = m_context.fetch<PhotoAttachment>([&photoId](const PhotoAttachment& photo) {
        // A photo whose note is marked deleted counts as gone; one without a note still matches.
        return photo.id() == photoId && !(photo.note() != nullptr && photo.note()->isDeleted());
    });
    return found.empty() ? nullptr : found.front();
}

int PhotoOCRRunner::resumeUnfinishedRuns()
{
    const QString pending = PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::pending);
    const QString processing = PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::processing);
    const auto unfinished = m_context.fetch<PhotoAttachment>([&](const PhotoAttachment& photo) {
        // Photos with a live run are left out, since starting them again would replace that run
        // and repeat its recognition. The matches are collected before any run starts, because
        // runPhotoOCR changes the status tested here.
        return (photo.ocrStatus() == pending || photo.ocrStatus() == processing) && !isRunning(photo.id());
    });
    for (PhotoAttachment* photo : unfinished)
        runPhotoOCR(*photo);
    return static_cast<int>(unfinished.size());
}

std::vector<PhotoAttachment*> PhotoOCRRunner::attachPhotos(Note& note, const QList<PreparedPhoto>& photos)
{
    std::vector<PhotoAttachment*> added;
    // Counted once before the inserts, so the sort orders do not depend on whether inserting grows
    // note.photos(): with 3 photos present, the new ones get 3, 4, 5.
    const qint64 existing = static_cast<qint64>(note.photos().size());
    for (qsizetype index = 0; index < photos.size(); ++index) {
        const PreparedPhoto& prepared = photos[index];
        added.push_back(m_context.insert(
            std::make_unique<PhotoAttachment>(prepared.imageData, prepared.thumbnailData, existing + index, &note)));
    }
    // Started only after all inserts: a photo without image data fails at once and emits
    // photoOCRFinished, and its slots then find every new photo already inserted.
    for (PhotoAttachment* photo : added)
        runPhotoOCR(*photo);
    return added;
}

} // namespace pellora
