/*
 * Lays out photo thumbnails as buttons and gives each a context menu. setPhotos replaces the
 * cells, in the order photosInGridOrder gives; a click goes to the tap action, a menu request to
 * createContextMenu, whose entries lead to the delete action or to copyPhotoText. Cells and menu
 * actions hold photos through QPointer, so their handlers first test that the photo still exists.
 */
#include "photos/views/MacPhotoAttachmentGridView.h"

#include "base/views/DrawnSymbol.h"
#include "photos/OCRStatusDisplay.h"
#include "photos/views/AdaptiveGridLayout.h"
#include "photos/views/MacPhotoThumbnailView.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace pellora {

void copyPhotoText(const PhotoAttachment& photo)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(photo.ocrText());
}

MacPhotoCellButton::MacPhotoCellButton(PhotoAttachment* photo, QWidget* parent)
    : QAbstractButton(parent)
    , m_photo(photo)
    , m_thumbnail(new MacPhotoThumbnailView(photo, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(MacPhotoThumbnailView::side, MacPhotoThumbnailView::side);
    // The thumbnail lies over the button, so mouse events have to pass through it to reach the
    // button.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleDescription(photoCellAccessibleDescription());
    // The name depends on whether the photo has text, which can change while the cell is shown.
    if (photo)
        connect(photo, &Record::changed, this, &MacPhotoCellButton::refreshAccessibility);
    refreshAccessibility();
}

QSize MacPhotoCellButton::sizeHint() const
{
    return QSize(MacPhotoThumbnailView::side, MacPhotoThumbnailView::side);
}

void MacPhotoCellButton::refreshAccessibility()
{
    setAccessibleName(photoCellAccessibleName(m_photo && m_photo->hasOCRText()));
}

void MacPhotoCellButton::paintEvent(QPaintEvent*)
{
    // The thumbnail is the face; only keyboard focus needs drawing.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Highlight), 3));
    p.setBrush(Qt::NoBrush);
    // Half of the 3 px pen lies on either side of the path, so an inset of 1.5 keeps the whole
    // stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
}

MacPhotoAttachmentGridView::MacPhotoAttachmentGridView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new AdaptiveGridLayout(100, 12, 12, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Photos"));
}

void MacPhotoAttachmentGridView::setPhotos(const std::vector<PhotoAttachment*>& photos)
{
    // A cell may itself be the sender of the signal that led here, for instance when a tap makes
    // the owner set new photos, so its deletion waits for the event loop. Until then it is hidden
    // and out of the layout.
    for (MacPhotoCellButton* cell : m_cells) {
        m_layout->removeWidget(cell);
        cell->deleteLater();
        cell->hide();
    }
    m_cells.clear();
    for (PhotoAttachment* photo : photosInGridOrder(photos)) {
        auto* cell = new MacPhotoCellButton(photo, this);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            if (m_onTap && cell->photo())
                m_onTap(*cell->photo());
        });
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](const QPoint& at) {
            if (!cell->photo())
                return;
            QMenu* menu = createContextMenu(*cell->photo(), cell);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // An empty menu is deleted by hand because delete-on-close works only for a menu that
            // was shown and then closed.
            if (menu->actions().isEmpty()) {
                delete menu;
                return;
            }
            // popup returns at once, unlike exec; the menu lives on until it closes or its parent
            // cell is destroyed.
            menu->popup(cell->mapToGlobal(at));
        });
        m_layout->addWidget(cell);
        m_cells.append(cell);
    }
    setVisible(!m_cells.isEmpty());
    updateGeometry();
}

QMenu* MacPhotoAttachmentGridView::createContextMenu(PhotoAttachment& photo, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<PhotoAttachment> target(&photo);
    const QColor text = palette().color(QPalette::Text);
    for (PhotoMenuItem item : photoMenuItems(static_cast<bool>(m_onDelete), photo.hasOCRText())) {
        if (item == PhotoMenuItem::deletePhoto) {
            QAction* action = menu->addAction(drawnSymbolIcon(QStringLiteral("trash"), QColor(215, 0, 21)),
                                              photoMenuItemTitle(item));
            action->setObjectName(QStringLiteral("deletePhoto"));
            connect(action, &QAction::triggered, this, [this, target] {
                // Tested again when chosen: the photo may have gone, or the action been replaced,
                // since the menu was built.
                if (target && m_onDelete)
                    m_onDelete(*target);
            });
        } else {
            QAction* action = menu->addAction(drawnSymbolIcon(QStringLiteral("doc.on.doc"), text), photoMenuItemTitle(item));
            action->setObjectName(QStringLiteral("copyText"));
            connect(action, &QAction::triggered, this, [target] {
                if (target)
                    copyPhotoText(*target);
            });
        }
    }
    return menu;
}

int MacPhotoAttachmentGridView::heightForWidth(int width) const
{
    return m_layout->heightForWidth(width);
}

} // namespace pellora
