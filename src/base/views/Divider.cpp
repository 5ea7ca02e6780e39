#include "base/views/Divider.h"

#include <QFrame>
#include <QPainter>

namespace pellora {

namespace {

// A one-pixel line in the text colour, faded, taken from the palette when painted: the style's
// sunken line draws in the palette's light and dark shades, which a dark look may leave white.
class DividerLine : public QFrame {
public:
    DividerLine(Qt::Orientation orientation, QWidget* parent)
        : QFrame(parent)
    {
        // Still the style's line to its sizing and to screen readers (a separator).
        setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
        setFrameShadow(QFrame::Sunken);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.33f);
        painter.fillRect(frameShape() == QFrame::HLine ? QRect(0, height() / 2, width(), 1) : QRect(width() / 2, 0, 1, height()),
                         line);
    }
};

} // namespace

QFrame* horizontalDivider(QWidget* parent)
{
    return new DividerLine(Qt::Horizontal, parent);
}

QFrame* verticalDivider(QWidget* parent)
{
    return new DividerLine(Qt::Vertical, parent);
}

} // namespace pellora
