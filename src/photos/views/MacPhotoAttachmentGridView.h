#pragma once

#include "store/PhotoAttachment.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;

namespace pellora {

class AdaptiveGridLayout;
class MacPhotoThumbnailView;

// One cell of the attached-photo grid: a button whose face is the photo's thumbnail.
class MacPhotoCellButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MacPhotoCellButton(PhotoAttachment* photo, QWidget* parent = nullptr);
    PhotoAttachment* photo() const { return m_photo; }
    MacPhotoThumbnailView* thumbnail() const { return m_thumbnail; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshAccessibility();

    QPointer<PhotoAttachment> m_photo;
    MacPhotoThumbnailView* m_thumbnail;
};

// The thumbnails of a note's photos, smallest sortOrder first, in as many columns of at least
// 100 px as fit. Pressing a cell calls onTap; its context menu offers "Delete Photo" (when
// onDelete is set; acts at once) and "Copy Text" (when the photo's text was recognised). With
// no photos the view shows nothing.
class MacPhotoAttachmentGridView : public QWidget {
    Q_OBJECT
public:
    using PhotoAction = std::function<void(PhotoAttachment&)>;

    explicit MacPhotoAttachmentGridView(QWidget* parent = nullptr);

    void setPhotos(const std::vector<PhotoAttachment*>& photos);
    void setOnDelete(PhotoAction action) { m_onDelete = std::move(action); }
    void setOnTap(PhotoAction action) { m_onTap = std::move(action); }

    // The cells in the order shown.
    QList<MacPhotoCellButton*> cells() const { return m_cells; }
    // The context menu of a cell, as it would open; the caller owns it. Empty when nothing applies.
    QMenu* createContextMenu(PhotoAttachment& photo, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    AdaptiveGridLayout* m_layout;
    QList<MacPhotoCellButton*> m_cells;
    PhotoAction m_onDelete;
    PhotoAction m_onTap;
};

// Puts a photo's recognised text on the clipboard as plain text (the grid's and the detail
// sheet's "Copy Text").
void copyPhotoText(const PhotoAttachment& photo);

} // namespace pellora
