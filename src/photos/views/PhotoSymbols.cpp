/*
 * Draws each symbol as vector strokes and fills measured in tenths of the target rectangle's
 * width, so one set of coordinates serves every size. drawPhotoSymbol() picks the drawing by name
 * and leans on two helpers, one for discs with a white mark and one for the picture frame. The
 * pixmap function runs it on a transparent pixmap, and the icon function collects several such
 * pixmaps. The coordinates assume a roughly square rectangle, because heights are measured in the
 * same width-based unit.
 */
#include "photos/views/PhotoSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace pellora {

namespace {

// Paints a filled disc and strokes the mark over it in white. A mark that matches no branch, such
// as the empty string, leaves the plain disc, which "photo.badge.plus" relies on to add its own
// plus.
void circleWithMark(QPainter& p, const QRectF& r, const QColor& color, const QString& mark)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r);
    QPen pen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const qreal u = r.width() / 10.0;
    // In a 20 × 20 disc at the origin u is 2, so the tick runs from (5, 10) down to (8.8, 14) and
    // up to (15.2, 6).
    if (mark == QLatin1String("check")) {
        QPainterPath path(QPointF(c.x() - 2.5 * u, c.y()));
        path.lineTo(c.x() - 0.6 * u, c.y() + 2 * u);
        path.lineTo(c.x() + 2.6 * u, c.y() - 2 * u);
        p.drawPath(path);
    } else if (mark == QLatin1String("x")) {
        p.drawLine(QPointF(c.x() - 2 * u, c.y() - 2 * u), QPointF(c.x() + 2 * u, c.y() + 2 * u));
        p.drawLine(QPointF(c.x() + 2 * u, c.y() - 2 * u), QPointF(c.x() - 2 * u, c.y() + 2 * u));
    } else if (mark == QLatin1String("!")) {
        p.drawLine(QPointF(c.x(), c.y() - 2.6 * u), QPointF(c.x(), c.y() + 0.6 * u));
        // With the round cap a single point comes out as a dot as wide as the pen.
        p.drawPoint(QPointF(c.x(), c.y() + 2.6 * u));
    } else if (mark == QLatin1String("?")) {
        QPainterPath path;
        // Moves to the arc's start first; otherwise arcTo() would join it to the path's origin
        // with a stray line. The arc starts at 160°, on the left, and sweeps 220° clockwise over
        // the top to -60°, at the lower right, from where the stem leads back to the middle.
        path.arcMoveTo(QRectF(c.x() - 2 * u, c.y() - 3.2 * u, 4 * u, 3.6 * u), 160);
        path.arcTo(QRectF(c.x() - 2 * u, c.y() - 3.2 * u, 4 * u, 3.6 * u), 160, -220);
        path.lineTo(c.x(), c.y() + 0.8 * u);
        p.drawPath(path);
        p.drawPoint(QPointF(c.x(), c.y() + 2.8 * u));
    }
}

// Leaves its pen and brush changed, so callers set their own before drawing more.
void photoFrame(QPainter& p, const QRectF& r, const QColor& color)
{
    const qreal u = r.width() / 10.0;
    p.setPen(QPen(color, u * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // For a square r this is 8 units wide and 6 high, centred. The hill offsets below (3, 5 and
    // 6.2 units) count on that width of 8.
    const QRectF frame = r.adjusted(u, 2 * u, -u, -2 * u);
    p.drawRoundedRect(frame, u, u);
    QPainterPath hills(QPointF(frame.left(), frame.bottom() - u));
    hills.lineTo(frame.left() + 3 * u, frame.bottom() - 3.5 * u);
    hills.lineTo(frame.left() + 5 * u, frame.bottom() - 1.8 * u);
    hills.lineTo(frame.left() + 6.2 * u, frame.bottom() - 2.8 * u);
    hills.lineTo(frame.right(), frame.bottom() - u);
    p.drawPath(hills);
    p.setBrush(color);
    p.drawEllipse(QPointF(frame.right() - 2 * u, frame.top() + 1.8 * u), 0.7 * u, 0.7 * u);
}

} // namespace

void drawPhotoSymbol(QPainter& p, const QString& name, const QRectF& r, const QColor& color)
{
    // Every branch sets its own pen and most set a brush; the restore at the end gives the
    // caller's state back. A branch that returned early would leave the save unmatched.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 10.0;
    if (name == QLatin1String("photo")) {
        photoFrame(p, r, color);
    } else if (name == QLatin1String("photo.badge.plus")) {
        // The frame gets a rectangle 8 units wide, so its own unit and line width shrink to 0.8 of
        // the outer ones. The disc is drawn afterwards because it overlaps the frame's lower right
        // corner.
        photoFrame(p, r.adjusted(0, 0, -2 * u, -2 * u), color);
        circleWithMark(p, QRectF(r.right() - 5 * u, r.bottom() - 5 * u, 5 * u, 5 * u), color, QString());
        p.setPen(QPen(Qt::white, u * 0.7, Qt::SolidLine, Qt::RoundCap));
        // The centre of the 5-unit disc, half its width in from the right and bottom edges.
        const QPointF c(r.right() - 2.5 * u, r.bottom() - 2.5 * u);
        p.drawLine(QPointF(c.x() - 1.3 * u, c.y()), QPointF(c.x() + 1.3 * u, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 1.3 * u), QPointF(c.x(), c.y() + 1.3 * u));
    } else if (name == QLatin1String("trash")) {
        p.setPen(QPen(color, u * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(r.left() + 2 * u, r.top() + 2.5 * u), QPointF(r.right() - 2 * u, r.top() + 2.5 * u));
        p.drawLine(QPointF(r.center().x() - u, r.top() + 1.3 * u), QPointF(r.center().x() + u, r.top() + 1.3 * u));
        p.drawRoundedRect(QRectF(r.left() + 3 * u, r.top() + 2.5 * u, 4 * u, 6 * u), u * 0.6, u * 0.6);
    } else if (name == QLatin1String("doc.on.doc")) {
        p.setPen(QPen(color, u * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(r.left() + 1.5 * u, r.top() + 1 * u, 5 * u, 6 * u), u * 0.6, u * 0.6);
        // Filling the front page with the painter's background brush hides the rear page's lines
        // beneath it, provided that brush is opaque.
        p.setBrush(p.background());
        p.drawRoundedRect(QRectF(r.left() + 3.5 * u, r.top() + 3 * u, 5 * u, 6 * u), u * 0.6, u * 0.6);
    } else if (name == QLatin1String("text.viewfinder")) {
        p.setPen(QPen(color, u * 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF f = r.adjusted(u, u, -u, -u);
        // The length of each corner bracket's arms. Each bracket is one polyline through its
        // corner, so the round join applies there.
        const qreal k = 2.4 * u;
        p.drawPolyline(QPolygonF { { f.left(), f.top() + k }, f.topLeft(), { f.left() + k, f.top() } });
        p.drawPolyline(QPolygonF { { f.right() - k, f.top() }, f.topRight(), { f.right(), f.top() + k } });
        p.drawPolyline(QPolygonF { { f.left(), f.bottom() - k }, f.bottomLeft(), { f.left() + k, f.bottom() } });
        p.drawPolyline(QPolygonF { { f.right() - k, f.bottom() }, f.bottomRight(), { f.right(), f.bottom() - k } });
        p.drawLine(QPointF(r.left() + 3 * u, r.top() + 4 * u), QPointF(r.right() - 3 * u, r.top() + 4 * u));
        p.drawLine(QPointF(r.left() + 3 * u, r.top() + 6 * u), QPointF(r.right() - 4 * u, r.top() + 6 * u));
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath triangle(QPointF(r.center().x(), r.top() + u));
        triangle.lineTo(r.right() - 0.5 * u, r.bottom() - 1.2 * u);
        triangle.lineTo(r.left() + 0.5 * u, r.bottom() - 1.2 * u);
        triangle.closeSubpath();
        // Stroking the outline in the fill colour rounds the triangle's corners and widens it by
        // 0.4 units on each side.
        p.setPen(QPen(color, u * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(triangle);
        p.setPen(QPen(Qt::white, u * 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), r.top() + 4 * u), QPointF(r.center().x(), r.top() + 6.3 * u));
        p.drawPoint(QPointF(r.center().x(), r.top() + 7.8 * u));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        circleWithMark(p, r, color, QStringLiteral("x"));
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        circleWithMark(p, r, color, QStringLiteral("check"));
    } else if (name == QLatin1String("exclamationmark.circle.fill")) {
        circleWithMark(p, r, color, QStringLiteral("!"));
    } else if (name == QLatin1String("questionmark.circle.fill")) {
        circleWithMark(p, r, color, QStringLiteral("?"));
    }
    p.restore();
}

// size is in logical pixels: 16 at a ratio of 2 gives a 32 × 32 bitmap that is still drawn in 16 ×
// 16 coordinates. The ratio has to be set before the painter is opened, as the painter takes its
// scale from it.
QPixmap photoSymbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawPhotoSymbol(painter, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon photoSymbolIcon(const QString& name, const QColor& color)
{
    QIcon icon;
    // Drawn separately at each size, so the strokes are rendered for it rather than scaled from
    // one bitmap.
    for (int size : { 16, 24, 32, 48 })
        icon.addPixmap(photoSymbolPixmap(name, size, color));
    return icon;
}

} // namespace pellora
