#include "photos/PendingPhotoList.h"

namespace pellora {

void PendingPhotoList::setImages(const QList<QImage>& images)
{
    m_images = images;
    emit changed();
}

void PendingPhotoList::append(const QImage& image)
{
    m_images.append(image);
    emit changed();
}

void PendingPhotoList::removeAt(qsizetype index)
{
    if (index < 0 || index >= m_images.size())
        return;
    m_images.removeAt(index);
    emit changed();
}

void PendingPhotoList::clear()
{
    if (m_images.isEmpty())
        return;
    m_images.clear();
    emit changed();
}

} // namespace pellora
