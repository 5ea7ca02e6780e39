/*
 * Limits the width of one child item inside whatever rectangle the layout is given and passes the
 * height through unchanged. Size queries and placement both go through cappedWidth, so what the
 * parent layout is told matches what the item gets. Added items belong to the layout; extras wait
 * in a queue and move up when the placed item is taken.
 */
#include "base/views/WidthCap.h"

#include <algorithm>
#include <cmath>

namespace pellora {

WidthCap::WidthCap(double maxWidth, QWidget* parent)
    : QLayout(parent), m_maxWidth(maxWidth)
{
    setContentsMargins(0, 0, 0, 0);
}

// Taking index 0 promotes the next queued item, so the loop reaches them all. It has to run here,
// because takeAt no longer dispatches to this class once the base destructor starts.
WidthCap::~WidthCap()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// Rounds the limit down to whole pixels: with a limit of 680.5, a proposed 900 gives 680, while
// 400 stays 400.
int WidthCap::cappedWidth(int proposed) const
{
    return std::min(proposed, static_cast<int>(std::floor(m_maxWidth)));
}

void WidthCap::addItem(QLayoutItem* item)
{
    if (!m_item)
        m_item = item;
    else
        m_ignored.append(item);
}

int WidthCap::count() const { return (m_item ? 1 : 0) + static_cast<int>(m_ignored.size()); }

QLayoutItem* WidthCap::itemAt(int index) const
{
    if (index == 0)
        return m_item;
    return index > 0 && index <= m_ignored.size() ? m_ignored[index - 1] : nullptr;
}

QLayoutItem* WidthCap::takeAt(int index)
{
    if (index == 0 && m_item) {
        QLayoutItem* item = m_item;
        m_item = m_ignored.isEmpty() ? nullptr : m_ignored.takeFirst();
        return item;
    }
    return index > 0 && index <= m_ignored.size() ? m_ignored.takeAt(index - 1) : nullptr;
}

Qt::Orientations WidthCap::expandingDirections() const
{
    return m_item ? m_item->expandingDirections() : Qt::Orientations();
}

bool WidthCap::hasHeightForWidth() const { return m_item && m_item->hasHeightForWidth(); }

int WidthCap::heightForWidth(int width) const
{
    // Asked at the capped width, since wrapped text needs more height there than at the full
    // width.
    return m_item ? m_item->heightForWidth(cappedWidth(width)) : 0;
}

QSize WidthCap::sizeHint() const
{
    if (!m_item)
        return {0, 0};
    const QSize hint = m_item->sizeHint();
    return {cappedWidth(hint.width()), hint.height()};
}

QSize WidthCap::minimumSize() const
{
    if (!m_item)
        return {0, 0};
    const QSize minimum = m_item->minimumSize();
    return {cappedWidth(minimum.width()), minimum.height()};
}

QSize WidthCap::maximumSize() const
{
    if (!m_item)
        return {0, 0};
    return {cappedWidth(m_item->maximumSize().width()), m_item->maximumSize().height()};
}

void WidthCap::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    const int width = cappedWidth(rect.width());
    // With rect.left() 10, a rect width of 1000 and a capped width of 680, the centred item starts
    // at 10 + 320 / 2 = 170.
    const int left = m_centered ? rect.left() + (rect.width() - width) / 2 : rect.left();
    m_item->setGeometry(QRect(QPoint(left, rect.top()), QSize(width, rect.height())));
}

} // namespace pellora
