/*
 * Paints a round badge for a photo's recognition status and turns its arc while the text is being
 * read. setStatus is the one way in, also for the constructor: it stores the status, sets name and
 * visibility, and runs or stops the timer. The timer only moves the angle; paintEvent asks
 * ocrStatusBadge for the kind again and draws it.
 */
#include "photos/views/MacOCRStatusBadge.h"

#include "base/views/DrawnSymbol.h"
#include "photos/OCRStatusDisplay.h"

#include <QPainter>

namespace pellora {

MacOCRStatusBadge::MacOCRStatusBadge(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(badgeSize, badgeSize);
    setAttribute(Qt::WA_TranslucentBackground);
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make a full turn in about 960 ms; the remainder
        // keeps the angle between 0 and 330.
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    setStatus(PhotoAttachment::OCRStatus::pending);
}

void MacOCRStatusBadge::setStatus(PhotoAttachment::OCRStatus status)
{
    m_status = status;
    const OCRStatusBadgeAppearance appearance = ocrStatusBadge(status);
    setAccessibleName(appearance.accessibleName);
    setToolTip(appearance.accessibleName);
    setVisible(appearance.kind != OCRStatusBadgeAppearance::Kind::none);
    if (appearance.kind == OCRStatusBadgeAppearance::Kind::spinner)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void MacOCRStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor material(255, 255, 255, 200); // stands in for a translucent material
    switch (ocrStatusBadge(m_status).kind) {
    case OCRStatusBadgeAppearance::Kind::none:
        return;
    case OCRStatusBadgeAppearance::Kind::spinner: {
        p.setPen(Qt::NoPen);
        p.setBrush(material);
        p.drawEllipse(circle);
        QPen pen(palette().color(QPalette::Text), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // the minus turns the arc clockwise: an angle of 30 starts it at -480. The span of 270
        // degrees leaves a quarter open.
        p.drawArc(circle.adjusted(4, 4, -4, -4), -m_spinAngle * 16, 270 * 16);
        return;
    }
    case OCRStatusBadgeAppearance::Kind::completed:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 199, 89));
        p.drawEllipse(circle);
        drawSymbol(p, QStringLiteral("text.viewfinder"), circle.adjusted(4, 4, -4, -4), Qt::white);
        return;
    case OCRStatusBadgeAppearance::Kind::failed:
        p.setPen(Qt::NoPen);
        p.setBrush(material);
        p.drawEllipse(circle);
        drawSymbol(p, QStringLiteral("exclamationmark.triangle.fill"), circle.adjusted(4, 4, -4, -4),
                        QColor(255, 149, 0));
        return;
    }
}

} // namespace pellora
