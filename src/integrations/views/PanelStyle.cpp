#include "integrations/views/PanelStyle.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace pellora {

namespace {

void paintTone(QWidget* widget, Tone tone)
{
    // Only the tone's own colours are set: every other role goes on following the app's palette.
    QPalette palette;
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

// Takes a toned widget's colours from the app's palette again whenever it changes (the desktop
// or the user switched between light and dark), so a caption made in one is readable in the other.
// Lives on the GUI thread with its widget.
class ToneKeeper : public QObject {
public:
    ToneKeeper(QWidget* widget, Tone tone)
        : QObject(widget)
        , m_tone(tone)
    {
        setObjectName(QStringLiteral("toneKeeper"));
        widget->installEventFilter(this);
    }

    void setTone(Tone tone) { m_tone = tone; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The app's palette reaches a widget as a change of its own palette, handed down from its
        // window; the tone's colours set here are such a change too, and are not set again.
        const QEvent::Type type = event->type();
        if ((type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange) && !m_painting) {
            m_painting = true;
            paintTone(static_cast<QWidget*>(watched), m_tone);
            m_painting = false;
        }
        return false;
    }

private:
    Tone m_tone;
    bool m_painting = false;
};

} // namespace

void setTone(QWidget* widget, Tone tone)
{
    auto* keeper = widget->findChild<ToneKeeper*>(QStringLiteral("toneKeeper"), Qt::FindDirectChildrenOnly);
    if (keeper != nullptr)
        keeper->setTone(tone);
    else
        new ToneKeeper(widget, tone);
    paintTone(widget, tone);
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
