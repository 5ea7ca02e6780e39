#pragma once

#include "photos/PreparedPhoto.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace pellora {

class OCRService;

// Images picked for a note but not attached yet, shared by the views that add to the list and
// show it (the import button and the pending-photo grid) and the view that attaches them.
//
// Picked files are read and prepared on the text recognition's workers (a default pool when
// none is set); each comes back to the list in the order it was picked, as a change of its own,
// while the user goes on working. A file that is no image, or too large, is skipped and the
// notice says so. Deleting the list (its pane closes) drops the loads still under way.
//
// GUI thread only.
class PendingPhotoList : public QObject {
    Q_OBJECT
public:
    using FileLoader = std::function<QFuture<PhotoLoad>(const QUrl&)>;

    using QObject::QObject;

    const QList<PreparedPhoto>& photos() const { return m_photos; }
    qsizetype size() const { return m_photos.size(); }
    bool isEmpty() const { return m_photos.isEmpty(); }

    void setPhotos(const QList<PreparedPhoto>& photos);
    void append(const PreparedPhoto& photo);
    void removeAt(qsizetype index);
    void clear();

    // Where files are read; must outlive the list.
    void setWorkers(OCRService* workers) { m_workers = workers; }
    // Replaces the reading of files on the workers (for tests).
    void setFileLoader(FileLoader loader) { m_loader = std::move(loader); }

    // Starts reading the chosen files, at most `maxSelections` minus the photos already here or
    // on their way; the rest are ignored. Returns the number of files being read.
    qsizetype importFiles(const QList<QUrl>& chosen, qsizetype maxSelections);
    // Appends the photo of `load` when it is ready, after every load started before it.
    void appendWhenReady(const QFuture<PhotoLoad>& load);
    // Photos still being read or prepared.
    qsizetype loadingCount() const { return m_loading.size(); }

    // Why the last files skipped were not added (one sentence per file); empty when none was.
    const QString& notice() const { return m_notice; }

signals:
    void changed();
    void loadingChanged();
    void noticeChanged();

private:
    struct Loading {
        quint64 id = 0;
        bool done = false;
        PhotoLoad result;
    };
    void finishLoad(quint64 id, const QFuture<PhotoLoad>& load);
    QFuture<PhotoLoad> loadFile(const QUrl& url) const;

    QList<PreparedPhoto> m_photos;
    QList<Loading> m_loading; // in the order the loads started
    quint64 m_nextLoad = 1;
    OCRService* m_workers = nullptr;
    FileLoader m_loader;
    QString m_notice;
};

} // namespace pellora
