#include "richtext/views/DocumentLayoutPacer.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>

namespace pellora {

DocumentLayoutPacer::DocumentLayoutPacer(QTextDocument& document, QObject* parent)
    : QObject(parent)
    , m_document(&document)
{
    m_ticks.setInterval(0);
    connect(&m_ticks, &QTimer::timeout, this, &DocumentLayoutPacer::layOutSlice);
    connect(&document, &QTextDocument::documentLayoutChanged, this, &DocumentLayoutPacer::watchLayout);
    watchLayout();
}

void DocumentLayoutPacer::watchLayout()
{
    if (m_layout)
        m_layout->removeEventFilter(this);
    m_layout = m_document ? m_document->documentLayout() : nullptr;
    if (m_layout)
        m_layout->installEventFilter(this);
}

bool DocumentLayoutPacer::isQtsLayoutStep(int timerId) const
{
    // The layout's repeating timer; the one that reports a new size fires at once (interval 0).
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher == nullptr)
        return false;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(m_layout))
        if (timer.timerId == timerId)
            return timer.interval > 0;
    return false;
}

bool DocumentLayoutPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_layout || event->type() != QEvent::Timer)
        return QObject::eventFilter(watched, event);
    if (!isQtsLayoutStep(static_cast<QTimerEvent*>(event)->timerId()))
        return QObject::eventFilter(watched, event);
    if (m_leftToQtAt) {
        if (m_document && firstBlockNotLaidOut() == *m_leftToQtAt)
            return QObject::eventFilter(watched, event);
        m_leftToQtAt.reset(); // a new layout run, or Qt's steps got past that block
    }
    if (!m_ticks.isActive())
        m_ticks.start();
    return true;
}

int DocumentLayoutPacer::firstBlockNotLaidOut() const
{
    // What is laid out is the blocks from the top: a laid-out block has at least one line.
    int low = 0;
    int high = m_document->blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextLayout* layout = m_document->findBlockByNumber(middle).layout();
        if (layout != nullptr && layout->lineCount() > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void DocumentLayoutPacer::layOutSlice()
{
    if (!m_document || !m_layout) {
        m_ticks.stop();
        return;
    }
    const QDeadlineTimer budget(m_budget, Qt::PreciseTimer);
    int first = firstBlockNotLaidOut();
    const int count = m_document->blockCount();
    while (first < count) {
        // Qt lays out from where it stopped to at least this block (and on to its next check point).
        m_layout->blockBoundingRect(m_document->findBlockByNumber(first));
        const int next = firstBlockNotLaidOut();
        if (next <= first) {
            m_leftToQtAt = first;
            m_ticks.stop();
            return;
        }
        first = next;
        if (first < count && budget.hasExpired())
            return;
    }
    // Every block has its lines: whatever Qt still counts as to do ends here.
    m_layout->blockBoundingRect(m_document->lastBlock());
    m_ticks.stop();
}

} // namespace pellora
