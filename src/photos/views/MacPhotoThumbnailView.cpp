/*
 * Turns a photo's stored thumbnail bytes into a square pixmap once per change and paints that
 * cached pixmap on every repaint, so painting never decodes. The constructor and the photo's
 * change signal both go through refresh(), which updates the pixmap and the badge together and
 * then schedules a paint. An empty pixmap is the one sign that the placeholder is to be drawn.
 */
#include "photos/views/MacPhotoThumbnailView.h"

#include "base/views/DrawnSymbol.h"
#include "photos/OCRStatusDisplay.h"
#include "photos/RecognitionImage.h"
#include "photos/views/MacOCRStatusBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace pellora {

MacPhotoThumbnailView::MacPhotoThumbnailView(PhotoAttachment* photo, QWidget* parent)
    : QWidget(parent)
    , m_photo(photo)
    , m_badge(new MacOCRStatusBadge(this))
{
    setFixedSize(side, side);
    m_badge->move(side - 6 - MacOCRStatusBadge::badgeSize, side - 6 - MacOCRStatusBadge::badgeSize);
    // A null photo is allowed: nothing is connected, and refresh() leaves the placeholder with the
    // badge for an empty status.
    if (m_photo) {
        connect(m_photo, &Record::changed, this, [this](const QStringList& properties) {
            // Other property changes are ignored, since each refresh decodes and scales the
            // thumbnail again.
            if (properties.contains(QStringLiteral("thumbnailData")) || properties.contains(QStringLiteral("ocrStatus")))
                refresh();
        });
    }
    refresh();
}

void MacPhotoThumbnailView::refresh()
{
    // Cleared first, so that missing or undecodable data falls back to the placeholder instead of
    // keeping the previous picture.
    m_thumbnail = QPixmap();
    if (m_photo && m_photo->thumbnailData()) {
        if (std::optional<QImage> image = decodeImage(*m_photo->thumbnailData())) {
            // Fill the square, cropping the longer side around the centre.
            const QImage filled = image->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // For a 400 × 300 thumbnail, filled is 133 × 100 and the copy starts at x = (133 -
            // 100) / 2 = 16, y = 0.
            m_thumbnail = QPixmap::fromImage(
                filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side));
        }
    }
    m_badge->setStatus(displayedOCRStatus(m_photo ? m_photo->ocrStatus() : QString()));
    update();
}

void MacPhotoThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    if (!m_thumbnail.isNull()) {
        p.setClipPath(clip);
        p.drawPixmap(0, 0, m_thumbnail);
        return;
    }
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(0.2f);
    p.fillPath(clip, fill);
    const int symbol = 28;
    drawSymbol(p, QStringLiteral("photo"),
                    QRectF((side - symbol) / 2.0, (side - symbol) / 2.0, symbol, symbol),
                    palette().color(QPalette::PlaceholderText));
}

} // namespace pellora
