/*
 * Mirrors a SyncMonitor in a text label and paints a tinted symbol beside the text. Each
 * statusChanged leads to refresh(), which stores text, symbol and problem flag; paintEvent() later
 * draws from these without asking the monitor.
 */
#include "integrations/views/SyncStatusLabel.h"

#include "base/views/SymbolIcon.h"
#include "integrations/SyncMonitor.h"

#include <QPainter>

namespace pellora {
namespace {

constexpr int kMargin = 12;
constexpr int kSymbolGap = 6;

// Used for both the left margin and the painted square, so the symbol fits the space kept free for
// it.
int symbolSize(const QLabel& label) { return label.fontMetrics().height(); }

} // namespace

SyncStatusLabel::SyncStatusLabel(SyncMonitor& monitor, QWidget* parent)
    : QLabel(parent)
    , m_monitor(&monitor)
{
    setObjectName(QStringLiteral("syncFooter"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText); // a problem's sentence comes from outside
    // The smaller font is set first because the margin and maximum height below are measured with
    // it. A font height of 15 gives a left margin of 12 + 15 + 6 = 33.
    QFont footnote = font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
    setFont(footnote);
    setForegroundRole(QPalette::PlaceholderText);
    // The symbol sits in the left margin, beside the first line.
    setContentsMargins(kMargin + symbolSize(*this) + kSymbolGap, 8, kMargin, 8);
    // At most three lines of it.
    setMaximumHeight(fontMetrics().lineSpacing() * 3 + 16);
    refresh();
    connect(&monitor, &SyncMonitor::statusChanged, this, &SyncStatusLabel::refresh);
}

void SyncStatusLabel::refresh()
{
    // The pointer becomes null when the monitor is destroyed; the last status then stays on show.
    if (!m_monitor)
        return;
    const QString text = m_monitor->statusText();
    setText(text);
    setAccessibleName(text);
    m_symbol = symbolIcon(m_monitor->symbolName(), this);
    m_problem = m_monitor->status().kind == SyncMonitor::Status::Kind::problem;
    // Symbol and tint can change while the text stays the same, so a repaint is asked for
    // explicitly.
    update();
}

void SyncStatusLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (m_symbol.isNull())
        return;
    const int size = symbolSize(*this);
    // Centred on the first text line: with a line spacing of 18 and a size of 15, the symbol
    // starts 1 pixel below the top margin.
    const QRect place(kMargin, contentsMargins().top() + (fontMetrics().lineSpacing() - size) / 2, size, size);
    QPainter painter(this);
    QPixmap symbol = m_symbol.pixmap(size, size, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // Orange for a problem, else the text's own muted colour.
    const QColor tint = m_problem ? QColor(0xE6, 0x6A, 0x00) : palette().color(QPalette::PlaceholderText);
    QPainter tinter(&symbol);
    // SourceIn keeps the symbol's transparency and replaces its colours with the tint.
    tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tinter.fillRect(symbol.rect(), tint);
    tinter.end();
    painter.drawPixmap(place, symbol);
}

} // namespace pellora
