/*
 * Runs the layout in slices from a zero-interval timer and corrects the scroll position after each
 * slice by how far the block at the top of the view moved. The layout's signal starts the timer
 * again after it has stopped.
 */
#include "richtext/views/BodyLayoutFiller.h"

#include "richtext/editing/BodyDocumentLayout.h"

#include <QAbstractScrollArea>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QtMath>

namespace pellora {

BodyLayoutFiller::BodyLayoutFiller(BodyDocumentLayout& layout, QAbstractScrollArea& view)
    : QObject(&layout), m_layout(layout), m_view(&view)
{
    m_ticks.setInterval(0);
    connect(&m_ticks, &QTimer::timeout, this, &BodyLayoutFiller::layOutSlice);
    connect(&layout, &BodyDocumentLayout::blocksLeftToLayOut, this, &BodyLayoutFiller::start);
    start();
}

void BodyLayoutFiller::start()
{
    if (!m_ticks.isActive() && m_layout.needsFilling())
        m_ticks.start();
}

void BodyLayoutFiller::layOutSlice()
{
    // The block at the top of the view stays where it is shown.
    QScrollBar* bar = m_view ? m_view->verticalScrollBar() : nullptr;
    const int shownTop = bar != nullptr ? bar->value() : 0;
    // Measured before the slice, since laying out can change the block tops.
    const int anchor = m_layout.blockNumberAt(shownTop);
    const qreal anchorTop = m_layout.blockTop(anchor);
    const bool more = m_layout.layOutSome(QDeadlineTimer(m_budget, Qt::PreciseTimer));
    const qreal moved = m_layout.blockTop(anchor) - anchorTop;
    if (bar == nullptr || anchor < 0 || shownTop <= 0)
        return stopWhenDone(more);
    // What a whole pixel cannot show is carried to the next slice, unless the reader scrolled.
    if (shownTop != m_lastValueSet)
        m_carried = 0;
    // At 100 with a move of 10.4 the bar goes to 110 and 0.4 is carried; a move of 0.3 next gives
    // 110.7, so 111, with -0.3 carried.
    const qreal wanted = shownTop + m_carried + moved;
    const int value = qRound(wanted);
    m_carried = wanted - value;
    m_lastValueSet = value;
    if (value != shownTop)
        bar->setValue(value);
    stopWhenDone(more);
}

void BodyLayoutFiller::stopWhenDone(bool more)
{
    if (!more)
        m_ticks.stop();
}

} // namespace pellora
