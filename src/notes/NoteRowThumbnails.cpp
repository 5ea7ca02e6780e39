#include "notes/NoteRowThumbnails.h"

#include "base/FutureDelivery.h"
#include "base/ImageReading.h"
#include "base/PoolWork.h"
#include "notes/NoteRowContent.h"
#include "store/PhotoAttachment.h"

#include <QCoreApplication>
#include <QPointer>

namespace pellora {

NoteRowThumbnails::NoteRowThumbnails(qsizetype byteLimit, QObject* parent)
    : QObject(parent)
    , m_cache(byteLimit)
{
    // One decoding at a time: each may take up to the image bound's memory.
    m_worker.setMaxThreadCount(1);
}

NoteRowThumbnails::~NoteRowThumbnails()
{
    // Decodes not started are dropped; the one running is short.
    m_worker.clear();
    m_worker.waitForDone();
}

NoteRowThumbnails& NoteRowThumbnails::shared()
{
    static QPointer<NoteRowThumbnails> cache;
    if (cache.isNull())
        cache = new NoteRowThumbnails(defaultByteLimit, QCoreApplication::instance());
    return *cache;
}

bool NoteRowThumbnails::hasThumbnail(const Note& note) const
{
    const PhotoAttachment* photo = NoteRowContent::thumbnailPhoto(note);
    if (photo == nullptr || m_failed.contains(photo->id()))
        return false;
    const std::optional<QByteArray>& data = photo->thumbnailData();
    return data && !data->isEmpty();
}

std::optional<QImage> NoteRowThumbnails::thumbnailImage(const Note& note)
{
    const PhotoAttachment* photo = NoteRowContent::thumbnailPhoto(note);
    if (photo == nullptr)
        return std::nullopt;
    const QString id = photo->id();
    if (const QImage* cached = m_cache.object(id))
        return *cached;
    if (m_failed.contains(id) || m_pending.contains(id))
        return std::nullopt;
    const std::optional<QByteArray>& data = photo->thumbnailData();
    if (!data || data->isEmpty())
        return std::nullopt;
    ++m_decodes;
    m_pending.insert(id);
    const QByteArray bytes = *data; // shared, not copied
    whenFinished(this,
                 runOnPool(m_worker, [bytes] { return readImageData(bytes, ImageReadSize{0, decodedSide}); }),
                 [this, id](const QFuture<std::optional<QImage>>& done) {
                     take(id, done.resultCount() > 0 ? done.resultAt(0) : std::nullopt);
                 });
    return std::nullopt;
}

void NoteRowThumbnails::take(const QString& photoId, const std::optional<QImage>& image)
{
    m_pending.remove(photoId);
    if (!image) {
        m_failed.insert(photoId);
        emit decoded(true);
        return;
    }
    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes());
    // An image above the whole limit (only a limit below decodedSide's square has one) is not
    // shown rather than decoded again at every paint.
    if (cost > m_cache.maxCost()) {
        m_failed.insert(photoId);
        emit decoded(true);
        return;
    }
    m_cache.insert(photoId, new QImage(*image), cost);
    emit decoded(false);
}

} // namespace pellora
