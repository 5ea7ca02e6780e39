#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace pellora {

class AdaptiveGridLayout;
class PendingPhotoList;

// Picked images not attached yet, each 80 × 80 with a remove button in its corner; columns of
// at least 80 px. Shows nothing while the list is empty.
class MacPendingPhotosGrid : public QWidget {
    Q_OBJECT
public:
    explicit MacPendingPhotosGrid(PendingPhotoList& images, QWidget* parent = nullptr);

    QList<QWidget*> cells() const { return m_cells; }
    QList<QToolButton*> removeButtons() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void rebuild();

    QPointer<PendingPhotoList> m_images;
    AdaptiveGridLayout* m_layout;
    QList<QWidget*> m_cells;
};

// A picked image drawn to fill a square with rounded corners, with a red remove button at its
// top-right corner. Shared by the pending grid and the text capture's row.
QWidget* makePendingPhotoCell(const QImage& image, int side, qsizetype index, QWidget* parent,
                              std::function<void()> remove);

} // namespace pellora
