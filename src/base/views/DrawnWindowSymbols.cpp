/*
 * Draws named window symbols with a QPainter as outlines and filled shapes, so one set of
 * proportions serves at whatever size is asked for. drawWindowSymbol takes a tenth of the square's
 * width as u, sets a round-capped outline pen and no brush, then picks a branch by comparing the
 * name. The helpers above it place their points in multiples of u and rely on that pen and brush
 * being set first. Helpers that change the brush save the painter and restore it, so outlines
 * drawn afterwards keep the pen. The Boolean result tells whether the name was recognised.
 */
#include "base/views/DrawnWindowSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace pellora {

namespace {

// A sheet with its top-right corner folded, in r (u is a tenth of the square).
void foldedSheet(QPainter& p, const QRectF& r, qreal u)
{
    const qreal fold = 2.2 * u;
    QPainterPath sheet(QPointF(r.left(), r.top()));
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF {{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});
}

void textLines(QPainter& p, qreal left, qreal right, qreal top, qreal gap, int count)
{
    // The last line stops halfway across, like the end of a paragraph: from 0 to 10, the earlier
    // lines end at 10 and the last at 5. A count of 1 gives just that short line, and 0 gives
    // nothing.
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * gap), QPointF(i == count - 1 ? (left + right) / 2 : right, top + i * gap));
}

QPainterPath starPath(const QPointF& centre, qreal outer, qreal inner)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        // Ten points lie 36 degrees apart, starting at -90 degrees, which is straight up because y
        // grows downwards. Even points sit on the outer radius and odd ones on the inner, so point
        // 0 is the top tip and point 1 the notch to its right.
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const qreal radius = i % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    return star;
}

void pinOutline(QPainter& p, const QRectF& r, qreal u)
{
    p.drawEllipse(QRectF(r.left() + 2.5 * u, r.top() + 0.8 * u, 5 * u, 4.4 * u));
    p.drawLine(QPointF(r.left() + 1.5 * u, r.top() + 5.6 * u), QPointF(r.right() - 1.5 * u, r.top() + 5.6 * u));
    p.drawLine(QPointF(r.center().x(), r.top() + 5.6 * u), QPointF(r.center().x(), r.bottom() - 0.5 * u));
}

void slash(QPainter& p, const QRectF& r, qreal u)
{
    p.drawLine(QPointF(r.left() + u, r.top() + u), QPointF(r.right() - u, r.bottom() - u));
}

void bubble(QPainter& p, const QRectF& body, bool tailLeft, qreal u)
{
    QPainterPath path;
    path.addRoundedRect(body, 1.5 * u, 1.5 * u);
    const qreal x = tailLeft ? body.left() + 1.5 * u : body.right() - 1.5 * u;
    // The tail begins 0.1 u inside the body so that the two shapes overlap. united() then gives
    // one outline, with no stroke across the tail's root.
    QPainterPath tail(QPointF(x - (tailLeft ? 0 : 1.5 * u), body.bottom() - 0.1 * u));
    tail.lineTo(x + (tailLeft ? -0.8 * u : 0.8 * u), body.bottom() + 1.6 * u);
    tail.lineTo(x + (tailLeft ? 1.5 * u : 0), body.bottom() - 0.1 * u);
    p.drawPath(path.united(tail));
}

void arrow(QPainter& p, const QPointF& from, const QPointF& to, qreal head)
{
    p.drawLine(from, to);
    const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    for (const qreal side : {-1.0, 1.0}) {
        // Each head stroke runs back from the tip, 45 degrees to one side of the shaft. For an
        // arrow pointing right the angle is 0, so the strokes leave at 135 and 225 degrees, both
        // to the left.
        const qreal a = angle + std::numbers::pi + side * std::numbers::pi / 4;
        p.drawLine(to, QPointF(to.x() + head * std::cos(a), to.y() + head * std::sin(a)));
    }
}


// A cloud's outline in the upper part of r: three bumps on a flat base.
QPainterPath cloudPath(const QRectF& r, qreal u)
{
    const qreal base = r.top() + 7.0 * u;
    QPainterPath cloud;
    cloud.addRoundedRect(QRectF(r.left() + 0.6 * u, r.top() + 4.0 * u, 8.8 * u, base - r.top() - 4.0 * u), 1.5 * u, 1.5 * u);
    cloud = cloud.united([&] {
        QPainterPath bumps;
        bumps.addEllipse(QPointF(r.left() + 3.2 * u, r.top() + 4.4 * u), 2.0 * u, 2.0 * u);
        bumps.addEllipse(QPointF(r.left() + 5.8 * u, r.top() + 3.8 * u), 2.6 * u, 2.6 * u);
        return bumps;
    }());
    return cloud.simplified();
}

// A microphone whose head's top centre is at `top`, 8.6 `s` tall: the head, the cup holding it,
// the stem and its foot.
QPainterPath microphonePath(const QPointF& top, qreal s)
{
    QPainterPath mic;
    const QRectF head(top.x() - 1.6 * s, top.y(), 3.2 * s, 5.0 * s);
    mic.addRoundedRect(head, 1.6 * s, 1.6 * s);
    const QRectF cup(top.x() - 2.8 * s, top.y() + 1.6 * s, 5.6 * s, 5.6 * s);
    // arcMoveTo starts a new subpath at the cup's left side; without it arcTo would join the head
    // to the cup with a line. The 180 degree sweep passes through the cup's bottom, at 1.6 + 5.6 =
    // 7.2 s, where the stem begins, and ends at the right side.
    mic.arcMoveTo(cup, 180);
    mic.arcTo(cup, 180, 180);
    mic.moveTo(top.x(), top.y() + 7.2 * s);
    mic.lineTo(top.x(), top.y() + 8.6 * s);
    mic.moveTo(top.x() - 1.6 * s, top.y() + 8.6 * s);
    mic.lineTo(top.x() + 1.6 * s, top.y() + 8.6 * s);
    return mic;
}

void microphone(QPainter& p, const QString& name, const QRectF& r, qreal u, const QColor& color)
{
    if (name == QLatin1String("mic.circle.fill")) {
        // A filled disc with the microphone cut out of it, so it reads on any background.
        QPainterPath disc;
        disc.addEllipse(r.adjusted(0.3 * u, 0.3 * u, -0.3 * u, -0.3 * u));
        // Subtracting needs an area, and the microphone's cup, stem and foot are bare lines, so
        // the stroker first turns the path into a shape 0.8 u wide.
        QPainterPathStroker stroker;
        stroker.setWidth(0.8 * u);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const qreal s = 0.62 * u;
        const QPainterPath mic = microphonePath(QPointF(r.center().x(), r.center().y() - 4.3 * s), s);
        p.fillPath(disc.subtracted(stroker.createStroke(mic)), color);
        return;
    }
    const QPainterPath mic = microphonePath(QPointF(r.center().x(), r.top() + 0.7 * u), u);
    if (name == QLatin1String("mic.fill")) {
        // Only the head is filled. The brush has to be gone again before the whole path is drawn,
        // or the cup's arc would be filled as well.
        p.save();
        p.setBrush(color);
        p.drawRoundedRect(QRectF(r.center().x() - 1.6 * u, r.top() + 0.7 * u, 3.2 * u, 5.0 * u), 1.6 * u, 1.6 * u);
        p.restore();
    }
    p.drawPath(mic);
    if (name == QLatin1String("mic.slash"))
        slash(p, r, u);
}

// A speaker facing right with two sound waves, its cone filled or in outline.
void speaker(QPainter& p, const QRectF& r, qreal u, const QColor& color, bool filled)
{
    QPainterPath cone(QPointF(r.left() + 0.8 * u, r.top() + 3.6 * u));
    cone.lineTo(r.left() + 2.6 * u, r.top() + 3.6 * u);
    cone.lineTo(r.left() + 5.0 * u, r.top() + 1.4 * u);
    cone.lineTo(r.left() + 5.0 * u, r.bottom() - 1.4 * u);
    cone.lineTo(r.left() + 2.6 * u, r.bottom() - 3.6 * u);
    cone.lineTo(r.left() + 0.8 * u, r.bottom() - 3.6 * u);
    cone.closeSubpath();
    if (filled) {
        p.save();
        p.setBrush(color);
        p.drawPath(cone);
        p.restore();
    } else {
        p.drawPath(cone);
    }
    const QPointF centre(r.left() + 5.0 * u, r.center().y());
    // drawArc counts in sixteenths of a degree from three o'clock, so each wave runs from 45
    // degrees below the axis to 45 above. Both share the middle of the cone's wide edge as centre,
    // and the outer one reaches 9 u across.
    for (const qreal radius : {2.1 * u, 4.0 * u})
        p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
}

// The media controls, filled: play, pause and stop.
bool mediaControl(QPainter& p, const QString& name, const QRectF& r, qreal u, const QColor& color)
{
    // The restore below runs for unknown names too: drawWindowSymbol goes on to test the cloud
    // names after a false result, and they need the outline pen back.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    bool drawn = true;
    if (name == QLatin1String("pause.fill")) {
        p.drawRoundedRect(QRectF(r.left() + 2.2 * u, r.top() + 1.5 * u, 2.0 * u, 7.0 * u), 0.5 * u, 0.5 * u);
        p.drawRoundedRect(QRectF(r.right() - 4.2 * u, r.top() + 1.5 * u, 2.0 * u, 7.0 * u), 0.5 * u, 0.5 * u);
    } else if (name == QLatin1String("stop.fill")) {
        p.drawRoundedRect(r.adjusted(2.0 * u, 2.0 * u, -2.0 * u, -2.0 * u), 0.8 * u, 0.8 * u);
    } else if (name == QLatin1String("play.fill")) {
        p.drawPolygon(QPolygonF {{r.left() + 2.6 * u, r.top() + 1.5 * u}, {r.right() - 1.5 * u, r.center().y()},
                                 {r.left() + 2.6 * u, r.bottom() - 1.5 * u}});
    } else {
        drawn = false;
    }
    p.restore();
    return drawn;
}

} // namespace

// The painter's pen and brush are replaced before the name is looked at and are not put back, so a
// caller that needs its own must save the painter first, even where the result may be false.
bool drawWindowSymbol(QPainter& p, const QString& name, const QRectF& r, const QColor& color)
{
    // Heights use this unit too, which is why r has to be square. At 32 pixels u is 3.2 and the
    // pen 2.88 wide; at 10 the pen would be 0.9 and is raised to 1.
    const qreal u = r.width() / 10.0;
    p.setPen(QPen(color, std::max<qreal>(1.0, 0.9 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("note.text") || name == QLatin1String("note")) {
        // A square note with its corner turned; All Notes shows its lines.
        const QRectF square = r.adjusted(1.2 * u, 1.2 * u, -1.2 * u, -1.2 * u);
        QPainterPath note(square.topLeft());
        note.lineTo(square.topRight());
        note.lineTo(square.right(), square.bottom() - 2.4 * u);
        note.lineTo(square.right() - 2.4 * u, square.bottom());
        note.lineTo(square.bottomLeft());
        note.closeSubpath();
        p.drawPath(note);
        p.drawPolyline(QPolygonF {{square.right(), square.bottom() - 2.4 * u},
                                  {square.right() - 2.4 * u, square.bottom() - 2.4 * u},
                                  {square.right() - 2.4 * u, square.bottom()}});
        // The lines lie 3.2, 5 and 6.8 u down. The last is below the fold's upper edge at 6.4 u,
        // and stopping halfway, 5 u across, keeps it left of the fold, which also starts at 6.4 u.
        if (name == QLatin1String("note.text"))
            textLines(p, square.left() + 1.6 * u, square.right() - 1.6 * u, square.top() + 2 * u, 1.8 * u, 3);
    } else if (name == QLatin1String("doc.text")) {
        const QRectF page(r.left() + 2 * u, r.top() + 0.8 * u, 6 * u, 8.4 * u);
        foldedSheet(p, page, u);
        textLines(p, page.left() + 1.2 * u, page.right() - 1.2 * u, page.top() + 3.6 * u, 1.6 * u, 3);
    } else if (name == QLatin1String("pin") || name == QLatin1String("pin.slash")) {
        pinOutline(p, r, u);
        if (name == QLatin1String("pin.slash"))
            slash(p, r, u);
    } else if (name == QLatin1String("star") || name == QLatin1String("star.slash")) {
        p.drawPath(starPath(r.center(), 4.6 * u, 2.1 * u));
        if (name == QLatin1String("star.slash"))
            slash(p, r, u);
    } else if (name == QLatin1String("tag")) {
        QPainterPath tag(QPointF(r.left() + u, r.top() + u));
        tag.lineTo(r.left() + 5.2 * u, r.top() + u);
        tag.lineTo(r.right() - 0.6 * u, r.top() + 5.6 * u);
        tag.lineTo(r.left() + 5.6 * u, r.bottom() - 0.6 * u);
        tag.lineTo(r.left() + u, r.top() + 5.2 * u);
        tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QPointF(r.left() + 3.2 * u, r.top() + 3.2 * u), 0.8 * u, 0.8 * u);
    } else if (name == QLatin1String("bubble.left.and.bubble.right")) {
        bubble(p, QRectF(r.left() + 0.6 * u, r.top() + 1.2 * u, 5.6 * u, 4 * u), true, u);
        bubble(p, QRectF(r.left() + 3.8 * u, r.top() + 4.2 * u, 5.6 * u, 3.6 * u), false, u);
    } else if (name == QLatin1String("arrow.up.arrow.down")) {
        arrow(p, QPointF(r.left() + 3.2 * u, r.bottom() - u), QPointF(r.left() + 3.2 * u, r.top() + u), 2 * u);
        arrow(p, QPointF(r.right() - 3.2 * u, r.top() + u), QPointF(r.right() - 3.2 * u, r.bottom() - u), 2 * u);
    } else if (name == QLatin1String("arrow.turn.down.right")) {
        p.drawPolyline(QPolygonF {{r.left() + 2.5 * u, r.top() + u}, {r.left() + 2.5 * u, r.top() + 6.5 * u}});
        arrow(p, QPointF(r.left() + 2.5 * u, r.top() + 6.5 * u), QPointF(r.right() - u, r.top() + 6.5 * u), 2.2 * u);
    } else if (name == QLatin1String("record.circle.fill")) {
        p.drawEllipse(r.adjusted(0.8 * u, 0.8 * u, -0.8 * u, -0.8 * u));
        // With the pen off, the dot keeps its exact radius of 2.6 u, inside the ring at 4.2 u.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r.center(), 2.6 * u, 2.6 * u);
    } else if (name == QLatin1String("waveform.badge.mic")) {
        // Sound bars, with the microphone at the lower right.
        const qreal heights[] = {2.0, 4.4, 6.4, 3.6};
        for (int i = 0; i < 4; ++i) {
            const qreal x = r.left() + (1 + 1.5 * i) * u;
            const qreal middle = r.top() + 4.2 * u;
            p.drawLine(QPointF(x, middle - heights[i] / 2 * u), QPointF(x, middle + heights[i] / 2 * u));
        }
        p.drawPath(microphonePath(QPointF(r.right() - 2.4 * u, r.top() + 4.4 * u), 0.62 * u));
    } else if (name == QLatin1String("mic") || name == QLatin1String("mic.fill") || name == QLatin1String("mic.slash")
               || name == QLatin1String("mic.circle.fill")) {
        microphone(p, name, r, u, color);
    } else if (name == QLatin1String("speaker.wave.2") || name == QLatin1String("speaker.wave.2.fill")) {
        speaker(p, r, u, color, name.endsWith(QLatin1String(".fill")));
    } else if (mediaControl(p, name, r, u, color)) {
        return true;
    } else if (name.endsWith(QLatin1String("icloud")) || name == QLatin1String("icloud.slash")) {
        // The sync footer's cloud, with its state's mark drawn inside.
        p.drawPath(cloudPath(r, u));
        const QPointF centre(r.left() + 5.0 * u, r.top() + 5.0 * u);
        if (name == QLatin1String("icloud.slash")) {
            p.drawLine(QPointF(r.left() + 1.2 * u, r.top() + 1.2 * u), QPointF(r.right() - 1.2 * u, r.bottom() - 1.2 * u));
        } else if (name == QLatin1String("checkmark.icloud")) {
            p.drawPolyline(QPolygonF {{centre.x() - 1.4 * u, centre.y()}, {centre.x() - 0.3 * u, centre.y() + 1.0 * u},
                                      {centre.x() + 1.5 * u, centre.y() - 1.0 * u}});
        } else if (name == QLatin1String("exclamationmark.icloud")) {
            p.drawLine(QPointF(centre.x(), centre.y() - 1.4 * u), QPointF(centre.x(), centre.y() + 0.4 * u));
            // The pen's round cap turns a single point into a dot as wide as the stroke.
            p.drawPoint(QPointF(centre.x(), centre.y() + 1.4 * u));
        } else if (name == QLatin1String("arrow.triangle.2.circlepath.icloud")) {
            // The arc starts 30 degrees above three o'clock and runs 240 degrees counterclockwise
            // to the bottom, leaving the lower right open.
            p.drawArc(QRectF(centre.x() - 1.4 * u, centre.y() - 1.4 * u, 2.8 * u, 2.8 * u), 30 * 16, 240 * 16);
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

} // namespace pellora
