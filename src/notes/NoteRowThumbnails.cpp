#include "notes/NoteRowThumbnails.h"

#include "notes/NoteRowContent.h"
#include "store/PhotoAttachment.h"


namespace pellora {

NoteRowThumbnails::NoteRowThumbnails(qsizetype byteLimit)
    : m_cache(byteLimit)
{
}

NoteRowThumbnails& NoteRowThumbnails::shared()
{
    static NoteRowThumbnails cache;
    return cache;
}

std::optional<QImage> NoteRowThumbnails::thumbnailImage(const Note& note)
{
    const PhotoAttachment* photo = NoteRowContent::thumbnailPhoto(note);
    if (photo == nullptr)
        return std::nullopt;
    if (const QImage* cached = m_cache.object(photo->id()))
        return *cached;
    const std::optional<QByteArray>& data = photo->thumbnailData();
    if (!data || data->isEmpty())
        return std::nullopt;
    ++m_decodes;
    QImage image = QImage::fromData(*data);
    if (image.isNull())
        return std::nullopt;
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes());
    // An image above the whole limit is shown but not kept.
    if (cost <= m_cache.maxCost())
        m_cache.insert(photo->id(), new QImage(image), cost);
    return image;
}

} // namespace pellora
