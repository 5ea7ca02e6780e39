#pragma once

#include <QImage>
#include <QList>
#include <QObject>

namespace pellora {

// Images picked for a note but not attached yet, shared by the views that add to the list and
// show it (the import button and the pending-photo grid) and the view that attaches them.
// GUI thread only.
class PendingPhotoList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<QImage>& images() const { return m_images; }
    qsizetype size() const { return m_images.size(); }
    bool isEmpty() const { return m_images.isEmpty(); }

    void setImages(const QList<QImage>& images);
    // Each append is a change of its own, as the list is followed while files load.
    void append(const QImage& image);
    void removeAt(qsizetype index);
    void clear();

signals:
    void changed();

private:
    QList<QImage> m_images;
};

} // namespace pellora
