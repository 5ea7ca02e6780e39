/*
 * Paints a toolbar symbol by name into a fresh transparent pixmap and returns it as an icon. A
 * chain of name comparisons picks the drawing, and the helpers above it cover the shapes that
 * several symbols share. Coordinates are fractions of the side length s, so a drawing scales with
 * the requested size. The helpers use whatever pen the painter carries, so the pen must be set
 * before they are called.
 */
#include "richtext/views/SymbolIcon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pellora {

namespace {

// Rows sit at 0.25, 0.5 and 0.75 of the height, so three fit; a fourth would fall on the bottom
// edge. Markers drawn beside the rows repeat these heights.
void drawLines(QPainter& p, double left, double s, int count)
{
    for (int i = 0; i < count; ++i) {
        const double y = s * (0.25 + 0.25 * i);
        p.drawLine(QPointF(left, y), QPointF(s * 0.92, y));
    }
}

void drawLetter(QPainter& p, double s, const QString& letter, bool bold, bool italic, bool underline, bool strike)
{
    QFont font;
    // Truncated to whole pixels: a 16-unit icon gets int(12.8) = 12.
    font.setPixelSize(int(s * 0.8));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strike);
    p.setFont(font);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, letter);
}

void drawArrow(QPainter& p, double s, bool redo)
{
    QPainterPath path;
    const double y = s * 0.62;
    if (!redo) {
        path.moveTo(s * 0.85, s * 0.85);
        path.cubicTo(s * 0.85, s * 0.3, s * 0.5, s * 0.3, s * 0.18, s * 0.38);
    } else {
        path.moveTo(s * 0.15, s * 0.85);
        path.cubicTo(s * 0.15, s * 0.3, s * 0.5, s * 0.3, s * 0.82, s * 0.38);
    }
    p.drawPath(path);
    const double tipX = redo ? s * 0.82 : s * 0.18;
    // The barbs run back from the tip into the icon: rightwards for undo, whose tip is on the
    // left, leftwards for redo.
    const double dir = redo ? -1 : 1;
    p.drawLine(QPointF(tipX, s * 0.38), QPointF(tipX + dir * s * 0.22, s * 0.2));
    p.drawLine(QPointF(tipX, s * 0.38), QPointF(tipX + dir * s * 0.24, y - s * 0.05));
}

} // namespace

QIcon symbolIcon(const QString& name, const QColor& color, int size)
{
    const qreal ratio = 2.0;
    // Twice the pixels in each direction keeps edges sharp on dense screens: size 16 gives a 32 by
    // 32 pixmap. With the ratio set before the painter opens, drawing still uses coordinates from
    // 0 to 16.
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it has to be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const double s = size;
    if (name == QLatin1String("bold")) {
        drawLetter(p, s, QStringLiteral("B"), true, false, false, false);
    } else if (name == QLatin1String("italic")) {
        drawLetter(p, s, QStringLiteral("I"), false, true, false, false);
    } else if (name == QLatin1String("underline")) {
        drawLetter(p, s, QStringLiteral("U"), false, false, true, false);
    } else if (name == QLatin1String("strikethrough")) {
        drawLetter(p, s, QStringLiteral("S"), false, false, false, true);
    } else if (name == QLatin1String("list.bullet")) {
        drawLines(p, s * 0.38, s, 3);
        // The painter starts without a brush, which leaves shapes as outlines; the bullets need
        // one to be filled.
        p.setBrush(color);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(s * 0.16, s * (0.25 + 0.25 * i)), s * 0.06, s * 0.06);
    } else if (name == QLatin1String("list.number")) {
        drawLines(p, s * 0.42, s, 3);
        QFont font;
        font.setPixelSize(int(s * 0.3));
        p.setFont(font);
        // Each box is 0.3 high and starts at 0.1 + 0.25 * i, so its middle meets the line: for i =
        // 0, 0.1 + 0.15 = 0.25.
        for (int i = 0; i < 3; ++i)
            p.drawText(QRectF(0, s * (0.1 + 0.25 * i), s * 0.36, s * 0.3), Qt::AlignCenter, QString::number(i + 1));
    } else if (name == QLatin1String("checklist")) {
        // Only two rows come from the helper, each with a box centred on it; the third line is
        // drawn below at 0.75, without a box.
        drawLines(p, s * 0.45, s, 2);
        p.drawRect(QRectF(s * 0.06, s * 0.14, s * 0.24, s * 0.22));
        p.drawRect(QRectF(s * 0.06, s * 0.39, s * 0.24, s * 0.22));
        p.drawLine(QPointF(s * 0.1, s * 0.25), QPointF(s * 0.16, s * 0.32));
        p.drawLine(QPointF(s * 0.16, s * 0.32), QPointF(s * 0.28, s * 0.12));
        p.drawLine(QPointF(s * 0.45, s * 0.75), QPointF(s * 0.92, s * 0.75));
    } else if (name == QLatin1String("increase.indent") || name == QLatin1String("decrease.indent")) {
        drawLines(p, s * 0.45, s, 3);
        p.drawLine(QPointF(s * 0.08, s * 0.92), QPointF(s * 0.92, s * 0.92));
        // Only two names reach this branch, so the first letter tells them apart.
        const bool in = name.startsWith(u'i');
        QPainterPath arrow;
        if (in) {
            arrow.moveTo(s * 0.08, s * 0.3);
            arrow.lineTo(s * 0.3, s * 0.5);
            arrow.lineTo(s * 0.08, s * 0.7);
        } else {
            arrow.moveTo(s * 0.3, s * 0.3);
            arrow.lineTo(s * 0.08, s * 0.5);
            arrow.lineTo(s * 0.3, s * 0.7);
        }
        p.drawPath(arrow);
    } else if (name == QLatin1String("calendar.badge.plus")) {
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.18, s * 0.62, s * 0.6), s * 0.08, s * 0.08);
        p.drawLine(QPointF(s * 0.08, s * 0.36), QPointF(s * 0.7, s * 0.36));
        p.drawLine(QPointF(s * 0.24, s * 0.1), QPointF(s * 0.24, s * 0.24));
        p.drawLine(QPointF(s * 0.54, s * 0.1), QPointF(s * 0.54, s * 0.24));
        p.drawLine(QPointF(s * 0.82, s * 0.62), QPointF(s * 0.82, s * 0.94));
        p.drawLine(QPointF(s * 0.66, s * 0.78), QPointF(s * 0.98, s * 0.78));
    } else if (name == QLatin1String("photo.badge.plus")) {
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.18, s * 0.66, s * 0.56), s * 0.08, s * 0.08);
        QPainterPath hill;
        hill.moveTo(s * 0.1, s * 0.68);
        hill.lineTo(s * 0.32, s * 0.42);
        hill.lineTo(s * 0.46, s * 0.58);
        hill.lineTo(s * 0.54, s * 0.5);
        hill.lineTo(s * 0.68, s * 0.68);
        p.drawPath(hill);
        p.drawLine(QPointF(s * 0.82, s * 0.62), QPointF(s * 0.82, s * 0.94));
        p.drawLine(QPointF(s * 0.66, s * 0.78), QPointF(s * 0.98, s * 0.78));
    } else if (name == QLatin1String("arrow.uturn.backward")) {
        drawArrow(p, s, false);
    } else if (name == QLatin1String("arrow.uturn.forward")) {
        drawArrow(p, s, true);
    } else {
        // An empty name gives an empty string here, and the icon stays blank.
        drawLetter(p, s, name.left(1).toUpper(), false, false, false, false);
    }
    // Painting ends before the pixmap is handed to the icon, since a pixmap should not be copied
    // while a painter is active on it.
    p.end();
    return QIcon(pixmap);
}

} // namespace pellora
