/*
 * Draws a labelled level bar. The meter owns the level, and the bar reads it through a back
 * pointer each time it paints, so setLevel() only has to store the value and ask for a repaint.
 */
#include "meeting/views/LevelMeter.h"

#include "base/views/SymbolLabel.h"
#include "meeting/MeetingRecorderDisplay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace pellora {

namespace {

constexpr int kBarWidth = 120;
constexpr int kBarHeight = 8;
constexpr int kLabelWidth = 70;

class LevelBar : public QWidget {
public:
    explicit LevelBar(const LevelMeter* meter, QWidget* parent) : QWidget(parent), m_meter(meter)
    {
        setFixedSize(kBarWidth, kBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.12f);
        painter.setBrush(track);
        painter.drawRoundedRect(rect(), kBarHeight / 2.0, kBarHeight / 2.0);
        // Capped at 1 so the fill cannot outgrow the track: 0.5 fills 60 of the 120 points, and
        // 1.4 fills 120.
        const float level = std::min(m_meter->level(), 1.0f);
        const int filled = int(level * float(width()));
        // Zero, negative and very small levels leave the bare track; 0.005 gives 0.6, which
        // truncates to 0.
        if (filled <= 0)
            return;
        painter.setBrush(level > 0.9f ? QColor(0xE5, 0x39, 0x35) : palette().color(QPalette::Highlight));
        // A fill narrower than the bar's height could not keep its round ends, so 0.02, which is 2
        // points, is drawn 8 wide.
        painter.drawRoundedRect(QRect(0, 0, std::max(filled, kBarHeight), height()), kBarHeight / 2.0, kBarHeight / 2.0);
    }

private:
    const LevelMeter* m_meter;
};

} // namespace

LevelMeter::LevelMeter(const QString& title, const QString& symbolName, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(this);
    label->setText(title);
    auto* symbol = new SymbolLabel(symbolName, 14, this);
    if (symbol->hasSymbol())
        layout->addWidget(symbol);
    else
        delete symbol;
    label->setFixedWidth(kLabelWidth);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    m_bar = new LevelBar(this, this);
    layout->addWidget(m_bar);
    setAccessibleName(title + QStringLiteral(" level"));
    setAccessibleDescription(MeetingRecorderDisplay::levelValueText(0));
}

void LevelMeter::setLevel(float level)
{
    // The view sets the level on every render, so an unchanged value must cost neither a repaint
    // nor an accessibility update.
    if (m_level == level)
        return;
    m_level = level;
    setAccessibleDescription(MeetingRecorderDisplay::levelValueText(level));
    m_bar->update();
}

} // namespace pellora
