#include "integrations/views/PanelStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace pellora {

void setTone(QWidget* widget, Tone tone)
{
    QPalette palette = widget->palette();
    const QPalette standard = QApplication::palette(widget);
    switch (tone) {
    case Tone::primary: palette.setColor(QPalette::WindowText, standard.color(QPalette::WindowText)); break;
    case Tone::secondary: palette.setColor(QPalette::WindowText, standard.color(QPalette::PlaceholderText)); break;
    case Tone::success: palette.setColor(QPalette::WindowText, QColor(0x2e, 0x7d, 0x32)); break;
    case Tone::danger: palette.setColor(QPalette::WindowText, QColor(0xd3, 0x2f, 0x2f)); break;
    }
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
    // A disabled control keeps the style's disabled look: a red button that cannot be pressed
    // must not look pressable.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, standard.color(QPalette::Disabled, role));
    widget->setPalette(palette);
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTone(label, Tone::secondary);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

QPixmap appIconPixmap(int size, int cornerRadius)
{
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, size, size), cornerRadius, cornerRadius);
    painter.setClipPath(rounded);
    const QIcon windowIcon = QApplication::windowIcon();
    if (!windowIcon.isNull()) {
        windowIcon.paint(&painter, QRect(0, 0, size, size));
        return pixmap;
    }
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor(0xfe, 0xf0, 0x8a));
    gradient.setColorAt(1, QColor(0xfd, 0xba, 0x74));
    painter.fillPath(rounded, gradient);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size * 11 / 20);
    painter.setFont(font);
    painter.setPen(QColor(0x3b, 0x2f, 0x1e));
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("P"));
    return pixmap;
}

} // namespace pellora
