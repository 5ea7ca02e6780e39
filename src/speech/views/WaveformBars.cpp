/*
 * Animates a row of bars whose heights follow from the time elapsed, so no position is stored
 * between frames. Showing the widget picks random targets and paces and starts the clock; the
 * frame timer then only asks for repaints, and paintEvent() gets each height from barHeight().
 * Hiding it stops the timer and invalidates the clock.
 */
#include "speech/views/WaveformBars.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace pellora {

namespace {

constexpr double kRestHeight = 10;
constexpr double kStillHeight = 28;
constexpr int kBarWidth = 8;
constexpr int kSpacing = 5;
constexpr int kRowHeight = 50;

// Two parabolas that meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875, so a bar slows down at
// both ends of its swing.
double easeInOut(double t)
{
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

} // namespace

WaveformBars::WaveformBars(QWidget* parent)
    : QWidget(parent)
    , m_frames(new QTimer(this))
{
    m_frames->setInterval(16);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setFixedHeight(kRowHeight);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

QSize WaveformBars::sizeHint() const
{
    // Nine bars of 8 and eight gaps of 5 make 112 wide.
    return {barCount * kBarWidth + (barCount - 1) * kSpacing, kRowHeight};
}

void WaveformBars::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    // A hidden widget starts no timer here; showEvent() does it later, if motion is allowed by
    // then.
    if (reduce)
        m_frames->stop();
    else if (isVisible())
        m_frames->start();
    update();
}

double WaveformBars::barHeight(int index) const
{
    if (m_reduceMotion)
        return kStillHeight;
    if (!m_clock.isValid())
        return kRestHeight;
    const Bar& bar = m_bars[size_t(index)];
    // Each bar sets off 80 ms after its left neighbour, the last (index 8) at 0.64 s. The index is
    // not checked and must lie in 0 to barCount - 1.
    const double elapsed = m_clock.elapsed() / 1000.0 - index * 0.08;
    if (elapsed <= 0)
        return kRestHeight;
    // Forever there and back: odd legs return.
    const double legs = elapsed / bar.duration;
    const double within = legs - std::floor(legs);
    // With a duration of 0.4 and 0.5 s elapsed, legs is 1.25: an odd leg, a quarter done, so
    // progress is 1 - 0.125 = 0.875. A target of 40 then gives a height of 36.25.
    const double progress = int(std::floor(legs)) % 2 == 0 ? easeInOut(within) : 1 - easeInOut(within);
    return kRestHeight + (bar.target - kRestHeight) * progress;
}

void WaveformBars::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // New bars each time listening starts: fresh targets and paces, from rest.
    QRandomGenerator* random = QRandomGenerator::global();
    for (Bar& bar : m_bars) {
        // generateDouble() stays below 1, so a target stays below 44 and fits the row height of
        // 50.
        bar.target = 14 + random->generateDouble() * 30;
        bar.duration = 0.3 + random->generateDouble() * 0.3;
    }
    m_clock.start();
    if (!m_reduceMotion)
        m_frames->start();
}

void WaveformBars::hideEvent(QHideEvent* event)
{
    m_frames->stop();
    m_clock.invalidate();
    QWidget::hideEvent(event);
}

void WaveformBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    const int total = barCount * kBarWidth + (barCount - 1) * kSpacing;
    double x = (width() - total) / 2.0;
    for (int i = 0; i < barCount; ++i) {
        const double h = barHeight(i);
        QPainterPath path;
        path.addRoundedRect(QRectF(x, (height() - h) / 2.0, kBarWidth, h), 3, 3);
        painter.drawPath(path);
        x += kBarWidth + kSpacing;
    }
}

} // namespace pellora
