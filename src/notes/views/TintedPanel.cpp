/*
 * Keeps two colours and paints them as one rounded rectangle; setColors schedules a repaint only
 * when one of them differs.
 */
#include "notes/views/TintedPanel.h"

#include <QPainter>

namespace pellora {

TintedPanel::TintedPanel(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TintedPanel::setColors(const QColor& outline, const QColor& fill)
{
    if (outline == m_outline && fill == m_fill)
        return;
    m_outline = outline;
    m_fill = fill;
    update();
}

void TintedPanel::paintEvent(QPaintEvent*)
{
    if (m_outline.alpha() == 0 && m_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(m_fill));
    // With no outline the fill covers the whole frame, and NoPen keeps the painter's default pen
    // from drawing a line round it.
    if (m_outline.alpha() == 0) {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        return;
    }
    // A one-pixel line drawn on the pixels' centres, inside the frame, as a border would be.
    painter.setPen(QPen(m_outline, 1.0));
    // In a panel 100 wide the line's centre runs from 0.5 to 99.5, so its outer edge meets the
    // frame at 0 and 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

} // namespace pellora
