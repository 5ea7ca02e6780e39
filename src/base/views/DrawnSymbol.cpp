/*
 * Draws symbols by name as vector shapes scaled to a rectangle, and makes pixmaps and icons of
 * them. drawSymbol offers the name to the photo, note and window sets in turn and then to the
 * formatting set; a set answers false to a name it does not know, which passes the name on. The
 * photo and note sets work in the caller's rectangle and choose their own pens or fills, while the
 * formatting set counts on the origin and pen that drawSymbol prepares. isDrawnSymbol learns
 * whether a name is known by drawing it once and remembering the result.
 */
#include "base/views/DrawnSymbol.h"

#include "base/Color.h"
#include "base/views/DrawnWindowSymbols.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QPainterPath>

namespace pellora {

namespace {

// Lines a quarter of the side apart, running from `left` to 92 % of the side: with s = 16 and
// three lines they lie at y = 4, 8 and 12. The symbols that put something before a line place it
// on these same heights.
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
    // Cut to whole pixels: a side of 16 gives 12.8, so a font of 12.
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
    // Serves only the lower stroke of the arrow head, which ends at 0.57 s; the upper one ends at
    // 0.2 s, so the two open about evenly around the tip at 0.38 s.
    const double y = s * 0.62;
    if (!redo) {
        path.moveTo(s * 0.85, s * 0.85);
        path.cubicTo(s * 0.85, s * 0.3, s * 0.5, s * 0.3, s * 0.18, s * 0.38);
    } else {
        // The undo curve mirrored left to right: each x becomes s - x (0.85 to 0.15, 0.18 to 0.82)
        // and the heights stay. A change to one curve needs the same change in the other.
        path.moveTo(s * 0.15, s * 0.85);
        path.cubicTo(s * 0.15, s * 0.3, s * 0.5, s * 0.3, s * 0.82, s * 0.38);
    }
    p.drawPath(path);
    const double tipX = redo ? s * 0.82 : s * 0.18;
    // The side on which the curve lies, seen from the tip: the head's strokes run back that way,
    // to the right for undo and to the left for redo.
    const double dir = redo ? -1 : 1;
    p.drawLine(QPointF(tipX, s * 0.38), QPointF(tipX + dir * s * 0.22, s * 0.2));
    p.drawLine(QPointF(tipX, s * 0.38), QPointF(tipX + dir * s * 0.24, y - s * 0.05));
}

// A filled disc with a mark on it, measured in tenths of the disc's width (u). A mark that matches
// none of the branches leaves the plain disc, which photo.badge.plus uses to draw its own plus.
// The painter is left with the mark's pen and no brush, so a caller that goes on drawing sets its
// own.
void circleWithMark(QPainter& p, const QRectF& r, const QColor& color, const QString& mark)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r);
    // White on the disc, unless the disc itself is near white (a dark look's text colour).
    const QColor markColor = Color::contrastRatio(color, Qt::white) < 1.5 ? QColor(Qt::black) : QColor(Qt::white);
    QPen pen(markColor, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const qreal u = r.width() / 10.0;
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
        // A point drawn with a round-capped pen comes out as a dot as wide as the stroke.
        p.drawPoint(QPointF(c.x(), c.y() + 2.6 * u));
    } else if (mark == QLatin1String("?")) {
        QPainterPath path;
        // Moves to the arc's start first; otherwise arcTo would draw a line there from the path's
        // origin. The arc starts at 160°, on the left, and sweeps 220° clockwise over the top to
        // -60°, at the lower right, from where the line leads back to the middle.
        path.arcMoveTo(QRectF(c.x() - 2 * u, c.y() - 3.2 * u, 4 * u, 3.6 * u), 160);
        path.arcTo(QRectF(c.x() - 2 * u, c.y() - 3.2 * u, 4 * u, 3.6 * u), 160, -220);
        path.lineTo(c.x(), c.y() + 0.8 * u);
        p.drawPath(path);
        p.drawPoint(QPointF(c.x(), c.y() + 2.8 * u));
    }
}

void photoFrame(QPainter& p, const QRectF& r, const QColor& color)
{
    const qreal u = r.width() / 10.0;
    p.setPen(QPen(color, u * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Inset more at top and bottom than at the sides, so a square r gives a frame 8 u wide and 6 u
    // high.
    const QRectF frame = r.adjusted(u, 2 * u, -u, -2 * u);
    p.drawRoundedRect(frame, u, u);
    QPainterPath hills(QPointF(frame.left(), frame.bottom() - u));
    hills.lineTo(frame.left() + 3 * u, frame.bottom() - 3.5 * u);
    hills.lineTo(frame.left() + 5 * u, frame.bottom() - 1.8 * u);
    hills.lineTo(frame.left() + 6.2 * u, frame.bottom() - 2.8 * u);
    hills.lineTo(frame.right(), frame.bottom() - u);
    p.drawPath(hills);
    p.setBrush(color);
    // The outline pen is still set and adds half its width, so the dot's radius is 0.7 u + 0.45 u
    // = 1.15 u.
    p.drawEllipse(QPointF(frame.right() - 2 * u, frame.top() + 1.8 * u), 0.7 * u, 0.7 * u);
}

// The formatting toolbar's symbols, drawn in a square of side s at the origin with the pen set.
bool drawFormattingSymbol(QPainter& p, const QString& name, double s, const QColor& color)
{
    if (name == QLatin1String("bold")) {
        drawLetter(p, s, QStringLiteral("B"), true, false, false, false);
    } else if (name == QLatin1String("italic")) {
        drawLetter(p, s, QStringLiteral("I"), false, true, false, false);
    } else if (name == QLatin1String("underline")) {
        drawLetter(p, s, QStringLiteral("U"), false, false, true, false);
    } else if (name == QLatin1String("strikethrough")) {
        drawLetter(p, s, QStringLiteral("S"), false, false, false, true);
    } else if (name == QLatin1String("chevron.right.2")) {
        // "More to the right": two chevrons side by side.
        for (const double x : {s * 0.28, s * 0.54}) {
            p.drawLine(QPointF(x, s * 0.25), QPointF(x + s * 0.2, s * 0.5));
            p.drawLine(QPointF(x + s * 0.2, s * 0.5), QPointF(x, s * 0.75));
        }
    } else if (name == QLatin1String("list.bullet")) {
        drawLines(p, s * 0.38, s, 3);
        // drawSymbol leaves the brush empty, so the dots would be mere rings without this one.
        // Their centres repeat the heights of drawLines.
        p.setBrush(color);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(s * 0.16, s * (0.25 + 0.25 * i)), s * 0.06, s * 0.06);
    } else if (name == QLatin1String("list.number")) {
        drawLines(p, s * 0.42, s, 3);
        QFont font;
        font.setPixelSize(int(s * 0.3));
        p.setFont(font);
        // Each box is 0.3 s high and starts 0.15 s above its line, which centres the digit on the
        // line: the second box runs from 0.35 s to 0.65 s around 0.5 s.
        for (int i = 0; i < 3; ++i)
            p.drawText(QRectF(0, s * (0.1 + 0.25 * i), s * 0.36, s * 0.3), Qt::AlignCenter, QString::number(i + 1));
    } else if (name == QLatin1String("checklist")) {
        drawLines(p, s * 0.45, s, 2);
        // Boxes 0.22 s high, centred on the two lines at 0.25 s and 0.5 s.
        p.drawRect(QRectF(s * 0.06, s * 0.14, s * 0.24, s * 0.22));
        p.drawRect(QRectF(s * 0.06, s * 0.39, s * 0.24, s * 0.22));
        p.drawLine(QPointF(s * 0.1, s * 0.25), QPointF(s * 0.16, s * 0.32));
        p.drawLine(QPointF(s * 0.16, s * 0.32), QPointF(s * 0.28, s * 0.12));
        // Where drawLines would put its third line, but with no box in front.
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
        // The plus is centred at (0.82 s, 0.78 s) with arms of 0.16 s, beside the page's lower
        // right corner.
        p.drawLine(QPointF(s * 0.82, s * 0.62), QPointF(s * 0.82, s * 0.94));
        p.drawLine(QPointF(s * 0.66, s * 0.78), QPointF(s * 0.98, s * 0.78));
    } else if (name == QLatin1String("arrow.uturn.backward")) {
        drawArrow(p, s, false);
    } else if (name == QLatin1String("arrow.uturn.forward")) {
        drawArrow(p, s, true);
    } else {
        return false;
    }
    return true;
}

// The photo views' symbols, drawn into r.
bool drawPhotoSymbol(QPainter& p, const QString& name, const QRectF& r, const QColor& color)
{
    // The unit comes from the width and is used for heights as well, so the shapes are laid out
    // for a square r and do not stretch with a taller one.
    const qreal u = r.width() / 10.0;
    if (name == QLatin1String("photo")) {
        photoFrame(p, r, color);
    } else if (name == QLatin1String("photo.badge.plus")) {
        // The frame gives up 2 u at the right and the bottom, and photoFrame takes its own unit
        // from that smaller rectangle (0.8 u). The disc comes second because it covers the frame's
        // corner.
        photoFrame(p, r.adjusted(0, 0, -2 * u, -2 * u), color);
        circleWithMark(p, QRectF(r.right() - 5 * u, r.bottom() - 5 * u, 5 * u, 5 * u), color, QString());
        p.setPen(QPen(Qt::white, u * 0.7, Qt::SolidLine, Qt::RoundCap));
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
        // The front sheet is filled with the painter's background brush, so the edges of the sheet
        // behind do not show through it.
        p.setBrush(p.background());
        p.drawRoundedRect(QRectF(r.left() + 3.5 * u, r.top() + 3 * u, 5 * u, 6 * u), u * 0.6, u * 0.6);
    } else if (name == QLatin1String("text.viewfinder")) {
        p.setPen(QPen(color, u * 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF f = r.adjusted(u, u, -u, -u);
        const qreal k = 2.4 * u;
        // Each bracket is one line through its corner, so the pen's round join shapes the corner;
        // the arms are k long.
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
        // Outlined in the fill's own colour: the round joins soften the triangle's corners, and
        // half the stroke, 0.4 u, is added all round.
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
    } else {
        return false;
    }
    return true;
}

// The note views' marks and small buttons, drawn into r.
bool drawNoteSymbol(QPainter& p, const QString& name, const QRectF& r, const QColor& color)
{
    const qreal u = r.width() / 10.0;
    if (name == QLatin1String("star.fill")) {
        QPainterPath star;
        const QPointF centre = r.center();
        for (int i = 0; i < 10; ++i) {
            // Ten points 36° apart, starting straight up, since y grows downwards and -90° is the
            // top. Even points lie on the outer radius and odd ones on the inner: in a rectangle
            // 20 wide, u is 2 and the radii are 10 and 4.5.
            const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const qreal radius = (i % 2 == 0 ? 5 : 2.25) * u;
            const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            i == 0 ? star.moveTo(point) : star.lineTo(point);
        }
        star.closeSubpath();
        p.fillPath(star, color);
    } else if (name == QLatin1String("pin.fill")) {
        // At least one unit wide, so the line does not fade away in a small rectangle: at a width
        // of 6 the product is 0.72 and 1 is used. The head, drawn next, reaches down to 6 u and
        // covers the line's top.
        p.setPen(QPen(color, std::max<qreal>(1.0, 1.2 * u), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), r.top() + 5 * u), QPointF(r.center().x(), r.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(r.left() + 1.5 * u, r.top(), 7 * u, 6 * u));
    } else if (name == QLatin1String("xmark") || name == QLatin1String("plus")) {
        p.setPen(QPen(color, std::max<qreal>(1.0, 1.2 * u), Qt::SolidLine, Qt::RoundCap));
        if (name == QLatin1String("xmark")) {
            p.drawLine(QPointF(r.left() + 2 * u, r.top() + 2 * u), QPointF(r.right() - 2 * u, r.bottom() - 2 * u));
            p.drawLine(QPointF(r.right() - 2 * u, r.top() + 2 * u), QPointF(r.left() + 2 * u, r.bottom() - 2 * u));
        } else {
            p.drawLine(QPointF(r.center().x(), r.top() + 1.5 * u), QPointF(r.center().x(), r.bottom() - 1.5 * u));
            p.drawLine(QPointF(r.left() + 1.5 * u, r.center().y()), QPointF(r.right() - 1.5 * u, r.center().y()));
        }
    } else {
        return false;
    }
    return true;
}

} // namespace

bool drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    // Paired with the restore below, which runs whether or not the name was known, so the caller's
    // pen, brush, font and transform come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stops at the first set that knows the name, so a name found in two sets is drawn by the
    // earlier one.
    bool drawn = drawPhotoSymbol(painter, name, rect, color) || drawNoteSymbol(painter, name, rect, color)
        || drawWindowSymbol(painter, name, rect, color);
    if (!drawn) {
        const double s = rect.width();
        // Done only once the other sets have declined, because they draw in the coordinates of
        // `rect` and would be shifted by it. The pen is a twelfth of the side: 2 for a side of 24.
        painter.translate(rect.topLeft());
        painter.setPen(QPen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        drawn = drawFormattingSymbol(painter, name, s, color);
    }
    painter.restore();
    return drawn;
}

QPixmap drawnSymbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    // The buffer is in device pixels and the drawing in logical ones: size 16 at a ratio of 2
    // gives 32 × 32 pixels, painted as 0 to 16. The ratio has to be set before the painter is
    // opened.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until filled. With an unknown name nothing more is drawn
    // and the result stays fully transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

bool isDrawnSymbol(const QString& name)
{
    // Asked each time a control takes an icon; GUI thread only, like every painter here.
    static QHash<QString, bool> known;
    const auto found = known.constFind(name);
    // Looked up by iterator, so a remembered false is told apart from a name not asked about
    // before.
    if (found != known.constEnd())
        return *found;
    // The picture is thrown away; only the answer counts. A side of 4 still gives list.number a
    // font of int(1.2) = 1 pixel, where a side of 3 would give 0, a size QFont does not accept.
    QImage probe(4, 4, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    QPainter painter(&probe);
    const bool drawn = drawSymbol(painter, name, QRectF(0, 0, 4, 4), Qt::black);
    known.insert(name, drawn);
    return drawn;
}

QIcon drawnSymbolIcon(const QString& name, const QColor& color)
{
    QIcon icon;
    // Several sizes for QIcon to choose from, so it need not scale a single one far. The colour is
    // fixed in the pixmaps, so a change of palette needs a new icon. An unknown name gives an icon
    // that is not null yet shows nothing; isDrawnSymbol tells beforehand.
    for (int size : { 16, 24, 32, 48 })
        icon.addPixmap(drawnSymbolPixmap(name, size, color));
    return icon;
}

} // namespace pellora
