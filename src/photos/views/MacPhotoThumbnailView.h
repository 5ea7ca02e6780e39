#pragma once

#include "store/PhotoAttachment.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace pellora {

class MacOCRStatusBadge;

// One 100 × 100 thumbnail of an attached photo, drawn from its thumbnail only (never the full
// image), with the recognition badge in its bottom-right corner. Follows the photo's changes.
class MacPhotoThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 100;

    explicit MacPhotoThumbnailView(PhotoAttachment* photo, QWidget* parent = nullptr);

    PhotoAttachment* photo() const { return m_photo; }
    MacOCRStatusBadge* badge() const { return m_badge; }
    bool showsPlaceholder() const { return m_thumbnail.isNull(); }

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<PhotoAttachment> m_photo;
    MacOCRStatusBadge* m_badge;
    QPixmap m_thumbnail;
};

} // namespace pellora
