/*
 * Scales the image first and then paints it through a rounded clip, so the radius is in pixels of
 * the result whatever the source's size.
 */
#include "photos/views/RoundedImage.h"

#include <QPainter>
#include <QPainterPath>

namespace pellora {

QPixmap roundedFit(const QImage& image, int maxWidth, int maxHeight, qreal radius)
{
    // Small images are enlarged too: 100 × 50 in a 300 × 300 box becomes 300 × 150.
    const QImage fitted = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap result(fitted.size());
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), fitted.size()), radius, radius);
    p.setClipPath(clip);
    p.drawImage(0, 0, fitted);
    return result;
}

} // namespace pellora
