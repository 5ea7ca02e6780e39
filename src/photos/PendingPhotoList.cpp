/*
 * Keeps the picked photos and fills the list from loads that finish in any order. importFiles
 * trims the choice to the room left, starts one load per file and passes each future to
 * appendWhenReady, which queues an entry under a fresh id. finishLoad notes the outcome in that
 * entry, then empties the finished front of the queue into photos or notice lines.
 */
#include "photos/PendingPhotoList.h"

#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "photos/OCRService.h"
#include "photos/PhotoImportSelection.h"

#include <QThreadPool>

namespace pellora {

void PendingPhotoList::setPhotos(const QList<PreparedPhoto>& photos)
{
    m_photos = photos;
    emit changed();
}

void PendingPhotoList::append(const PreparedPhoto& photo)
{
    m_photos.append(photo);
    emit changed();
}

void PendingPhotoList::removeAt(qsizetype index)
{
    if (index < 0 || index >= m_photos.size())
        return;
    m_photos.removeAt(index);
    emit changed();
}

void PendingPhotoList::clear()
{
    if (m_photos.isEmpty())
        return;
    m_photos.clear();
    emit changed();
}

qsizetype PendingPhotoList::importFiles(const QList<QUrl>& chosen, qsizetype maxSelections)
{
    // Loads under way already take up room: with a limit of 10, 6 photos and 2 loads, only the
    // first 2 chosen files start.
    const QList<QUrl> candidates = photoImportCandidates(chosen, size() + loadingCount(), maxSelections);
    if (candidates.isEmpty())
        return 0;
    if (!m_notice.isEmpty()) {
        m_notice.clear(); // a new choice: earlier skips are old news
        emit noticeChanged();
    }
    for (const QUrl& url : candidates)
        appendWhenReady(m_loader ? m_loader(url) : loadFile(url));
    return candidates.size();
}

QFuture<PhotoLoad> PendingPhotoList::loadFile(const QUrl& url) const
{
    if (!url.isLocalFile()) {
        PhotoLoad refused { std::nullopt, QStringLiteral("“%1” wasn't added: only files on this computer can be added.")
                                              .arg(url.fileName()) };
        // A refusal travels as a finished load, so its sentence takes its turn in the queue like
        // any other result.
        return QtFuture::makeReadyFuture(refused);
    }
    const QString path = url.toLocalFile();
    if (m_workers != nullptr)
        return m_workers->runImageWork([path] { return loadPreparedPhoto(path); });
    return runOnPool(*QThreadPool::globalInstance(), [path] { return loadPreparedPhoto(path); });
}

void PendingPhotoList::appendWhenReady(const QFuture<PhotoLoad>& load)
{
    const quint64 id = m_nextLoad++;
    // The entry is queued before the callback is attached, so finishLoad finds it however early
    // the load ends.
    m_loading.append(Loading { id, false, {} });
    emit loadingChanged();
    whenFinished(this, load, [this, id](const QFuture<PhotoLoad>& done) { finishLoad(id, done); });
}

void PendingPhotoList::finishLoad(quint64 id, const QFuture<PhotoLoad>& load)
{
    for (Loading& loading : m_loading) {
        if (loading.id != id)
            continue;
        loading.done = true;
        // A cancelled load or one without a result has nothing for result() to return. Its entry
        // keeps an empty photo and so takes the failure branch below.
        if (!load.isCanceled() && load.resultCount() > 0)
            loading.result = load.result();
        else
            loading.result.failure = QStringLiteral("A photo couldn't be prepared, so it wasn't added.");
    }
    // Photos join the list in the order they were picked, whichever finished first.
    bool noticeGrew = false;
    // With A, B and C loading and B done first, B waits; once A is done both leave the queue, A
    // before B, and C stays.
    while (!m_loading.isEmpty() && m_loading.front().done) {
        // Taken out before append emits changed, so a slot adding size() and loadingCount() does
        // not count this photo twice.
        const Loading first = m_loading.takeFirst();
        if (first.result.photo) {
            append(*first.result.photo);
        } else {
            m_notice += (m_notice.isEmpty() ? QString() : QStringLiteral("\n")) + first.result.failure;
            noticeGrew = true;
        }
        emit loadingChanged();
    }
    if (noticeGrew)
        emit noticeChanged();
}

} // namespace pellora
