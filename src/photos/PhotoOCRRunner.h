#pragma once

#include "photos/OCRService.h"
#include "photos/PreparedPhoto.h"
#include "store/PhotoAttachment.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace pellora {

class ModelContext;
class Note;

// Moves attached photos through their recognition: "pending" -> "processing" -> "completed" or
// "failed". A run leaves the GUI thread only for the recognition itself; when the result comes
// back it finds the photo again by its id, so a photo (or its note) deleted meanwhile is never
// written to: the result is dropped. Several photos are recognised at once, each by its own run.
// A success stores the text, confidence and time, rebuilds the photo's passages and saves the
// context; a failure only marks the photo "failed" and saves nothing.
//
// Lives on the GUI thread, with the context it writes to. A recognition still under way when the
// runner goes is simply not delivered.
class PhotoOCRRunner : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The context and the service must outlive the runner. The clock stamps ocrProcessedAt
    // (the current time when none is given).
    PhotoOCRRunner(ModelContext& context, OCRService& service, Clock clock = {}, QObject* parent = nullptr);

    // Starts the text run of one photo, which must belong to the context. A photo without image
    // data turns "failed" at once. Asked again while its run is under way, the new run replaces
    // the old one, whose result is then ignored.
    void runPhotoOCR(PhotoAttachment& photo);

    // For start-up: runs again every photo of the store left "pending" or "processing" (the app
    // quit before their runs ended, so their text would otherwise never become searchable).
    // Returns the number of runs started.
    int resumeUnfinishedRuns();

    // The attach step for images picked for a note: each prepared image becomes a photo of the
    // note (sort order after the note's photos) and gets its own text run. Returns the new
    // photos, in the images' order. Does not save: the note's next save (or the context's own)
    // writes them, the runs save on success. Quick: the images were shrunk and encoded when
    // they were picked.
    std::vector<PhotoAttachment*> attachPhotos(Note& note, const QList<PreparedPhoto>& photos);

    // The workers that recognise the text, which also prepare picked images.
    OCRService& service() const { return m_service; }

    // Whether a run for this photo id is waiting for its recognition.
    bool isRunning(const QString& photoId) const { return m_runs.contains(photoId); }
    qsizetype runningCount() const { return m_runs.size(); }

signals:
    // A run ended and wrote its outcome ("completed" or "failed") into the photo. Not emitted
    // for a run whose photo went away or that was replaced by a newer run.
    void photoOCRFinished(const QString& photoId, pellora::PhotoAttachment::OCRStatus status);

private:
    void finishRun(const QString& photoId, quint64 token, const QFuture<OCRService::OCRResult>& future);
    PhotoAttachment* findPhoto(const QString& photoId) const;

    ModelContext& m_context;
    OCRService& m_service;
    Clock m_clock;
    quint64 m_nextToken = 1;
    QHash<QString, quint64> m_runs; // photo id -> token of its current run
};

} // namespace pellora
