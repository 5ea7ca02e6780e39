/*
 * Supplies the application icon, taking the desktop theme's when there is one and otherwise
 * painting a bitmap for each of seven sizes. The sizes are painted separately from the same
 * shapes, not scaled from one large bitmap, so edges are antialiased at their real size.
 */
#include "app/views/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pellora {

namespace {

// Drawn on the 256-unit grid of data/icons/pellora.svg.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All shapes below use 256-unit coordinates. At size 64 the factor is 0.25, so the 232-unit
    // background comes out 58 pixels wide.
    painter.scale(size / 256.0, size / 256.0);
    painter.setPen(Qt::NoPen);

    QLinearGradient back(0, 12, 0, 244);
    back.setColorAt(0, QColor(0x5b, 0x6c, 0xf0));
    back.setColorAt(1, QColor(0x3a, 0x3f, 0xb8));
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(12, 12, 232, 232), 52, 52);

    QPainterPath paper;
    paper.moveTo(68, 52);
    paper.lineTo(160, 52);
    paper.lineTo(200, 92);
    paper.lineTo(200, 196);
    paper.quadTo(200, 204, 192, 204);
    paper.lineTo(68, 204);
    paper.quadTo(60, 204, 60, 196);
    paper.lineTo(60, 60);
    paper.quadTo(60, 52, 68, 52);
    QLinearGradient paperFill(0, 52, 0, 204);
    paperFill.setColorAt(0, QColor(0xff, 0xf7, 0xb8));
    paperFill.setColorAt(1, QColor(0xfd, 0xe6, 0x8a));
    painter.setBrush(paperFill);
    painter.drawPath(paper);

    // The fold lies inside the paper: closing the subpath runs from (200, 92) back to (160, 52),
    // the same diagonal as the paper's cut corner.
    QPainterPath fold;
    fold.moveTo(160, 52);
    fold.lineTo(160, 84);
    fold.quadTo(160, 92, 168, 92);
    fold.lineTo(200, 92);
    fold.closeSubpath();
    painter.setBrush(QColor(0xf5, 0xc4, 0x51));
    painter.drawPath(fold);

    QColor line(0xb7, 0x92, 0x3a);
    line.setAlphaF(0.55);
    painter.setBrush(line);
    painter.drawRoundedRect(QRectF(82, 104, 72, 10), 5, 5);
    painter.drawRoundedRect(QRectF(82, 126, 92, 10), 5, 5);
    painter.drawRoundedRect(QRectF(82, 148, 60, 10), 5, 5);

    // Tips and inner corners alternate around the centre (178, 166), which gives a four-pointed
    // star.
    const QPointF spark[] = {{178, 140}, {185, 159}, {204, 166}, {185, 173},
                             {178, 192}, {171, 173}, {152, 166}, {171, 159}};
    painter.setBrush(QColor(0x5b, 0x6c, 0xf0));
    painter.drawPolygon(spark, 8);
    return pixmap;
}

} // namespace

QIcon appIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("pellora"));
    if (!themed.isNull())
        return themed;
    QIcon drawn;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(drawIcon(size));
    return drawn;
}

} // namespace pellora
