/*
 * Shows the pending photos as cells in an adaptive grid and lets each be removed. The
 * PendingPhotoList stays the source: a remove button only asks it to drop an index, its changed
 * signal runs rebuild, and rebuild makes the cells anew. The grid's height follows from its width,
 * which heightForWidth leaves to the layout.
 */
#include "photos/views/MacPendingPhotosGrid.h"

#include "base/views/DrawnSymbol.h"
#include "photos/PendingPhotoList.h"
#include "photos/PhotoImportSelection.h"
#include "photos/views/AdaptiveGridLayout.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace pellora {

namespace {

QPixmap roundedFill(const QImage& image, int side)
{
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    if (image.isNull())
        return result;
    const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    p.setClipPath(clip);
    // The scaled image covers the square, and half of any surplus is cut from either side. A 200 ×
    // 100 image at side 80 becomes 160 × 80 and is drawn from x = 40.
    p.drawImage(0, 0, filled, (filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
    return result;
}

} // namespace

QWidget* makePendingPhotoCell(const QImage& image, int side, qsizetype index, QWidget* parent,
                              std::function<void()> remove)
{
    // Room for the button to stick out above and to the right of the picture. With side 80 the
    // cell is 86 × 86, the picture starts at (0, 6) and the 20 px button at (66, 0).
    const int overhang = 6;
    auto* cell = new QWidget(parent);
    cell->setFixedSize(side + overhang, side + overhang);
    auto* picture = new QLabel(cell);
    picture->setPixmap(roundedFill(image, side));
    picture->setGeometry(0, overhang, side, side);
    picture->setAccessibleName(pendingPhotoLabel(index));
    auto* removeButton = new QToolButton(cell);
    removeButton->setAutoRaise(true);
    removeButton->setIcon(drawnSymbolIcon(QStringLiteral("xmark.circle.fill"), QColor(255, 59, 48)));
    removeButton->setIconSize(QSize(18, 18));
    removeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    removeButton->setToolTip(QStringLiteral("Remove photo"));
    removeButton->setAccessibleName(removePhotoLabel(index));
    removeButton->setGeometry(side + overhang - 20, 0, 20, 20);
    QObject::connect(removeButton, &QToolButton::clicked, cell, [remove = std::move(remove)] { remove(); });
    return cell;
}

MacPendingPhotosGrid::MacPendingPhotosGrid(PendingPhotoList& images, QWidget* parent)
    : QWidget(parent)
    , m_images(&images)
    , m_layout(new AdaptiveGridLayout(80, 8, 8, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&images, &PendingPhotoList::changed, this, &MacPendingPhotosGrid::rebuild);
    rebuild();
}

QList<QToolButton*> MacPendingPhotosGrid::removeButtons() const
{
    QList<QToolButton*> buttons;
    for (QWidget* cell : m_cells)
        buttons.append(cell->findChild<QToolButton*>());
    return buttons;
}

void MacPendingPhotosGrid::rebuild()
{
    // deleteLater leaves the old cells alive until control is back in the event loop, so they
    // leave the layout and are hidden now; otherwise they would still take up places beside the
    // new ones.
    for (QWidget* cell : m_cells) {
        m_layout->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    if (!m_images)
        return;
    const QList<PreparedPhoto> photos = m_images->photos();
    for (qsizetype i = 0; i < photos.size(); ++i) {
        // The rebuild this causes only schedules the old cells' deletion, so the button that
        // asked outlives its own signal.
        QWidget* cell = makePendingPhotoCell(photos[i].preview, 80, i, this, [this, i] {
            // The index holds for this build of the cells only. Removing 0 of three photos
            // rebuilds the grid, and the two left get 0 and 1.
            if (m_images)
                m_images->removeAt(i);
        });
        m_layout->addWidget(cell);
        m_cells.append(cell);
    }
    setVisible(!m_cells.isEmpty());
    updateGeometry();
}

int MacPendingPhotosGrid::heightForWidth(int width) const
{
    return m_layout->heightForWidth(width);
}

} // namespace pellora
