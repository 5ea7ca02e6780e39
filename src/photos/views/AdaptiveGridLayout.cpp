/*
 * Lays items out in equal columns, row by row, skipping the empty ones. Measuring and placing
 * share arrange(): heightForWidth() runs it without applying and setGeometry() runs it with, so
 * the height promised for a width is the height used.
 */
#include "photos/views/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace pellora {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent)
    : QLayout(parent)
    , m_minimumColumnWidth(minimumColumnWidth)
    , m_columnSpacing(columnSpacing)
    , m_rowSpacing(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // The layout owns its items, and the base destructor can't reach m_items, so they are deleted
    // here. takeAt() gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int AdaptiveGridLayout::columnCount(int width) const
{
    // One spacing is added to the width because n columns have only n - 1 gaps. With minimum 100
    // and spacing 10, width 320 gives 330 / 110 = 3 columns and 319 gives 2.
    return std::max(1, (width + m_columnSpacing) / (m_minimumColumnWidth + m_columnSpacing));
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Prefers one column per item, between one and three, hidden items counted too.
    const int columns = std::min<int>(std::max<int>(1, static_cast<int>(m_items.size())), 3);
    const int width = columns * m_minimumColumnWidth + (columns - 1) * m_columnSpacing;
    return QSize(width, heightForWidth(width));
}

QSize AdaptiveGridLayout::minimumSize() const
{
    // The height follows the width through heightForWidth(); asking for the one-column height
    // here would force that height on every width.
    int tallest = 0;
    for (const QLayoutItem* item : m_items)
        tallest = std::max(tallest, item->isEmpty() ? 0 : item->sizeHint().height());
    return QSize(m_minimumColumnWidth, tallest);
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    if (visible.isEmpty())
        return 0;
    const int columns = columnCount(rect.width());
    // Width 340 in three columns with spacing 10 gives 320 / 3 = 106; the 2 pixels left over stay
    // at the right. Below the minimum width the single column keeps its minimum and overhangs the
    // rectangle.
    const int columnWidth = std::max(m_minimumColumnWidth, (rect.width() - (columns - 1) * m_columnSpacing) / columns);
    int y = rect.y();
    for (qsizetype rowStart = 0; rowStart < visible.size(); rowStart += columns) {
        int rowHeight = 0;
        const qsizetype rowEnd = std::min<qsizetype>(rowStart + columns, visible.size());
        for (qsizetype i = rowStart; i < rowEnd; ++i)
            rowHeight = std::max(rowHeight, visible[i]->sizeHint().height());
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const QSize hint = visible[i]->sizeHint();
            const int column = static_cast<int>(i - rowStart);
            const int cellX = rect.x() + column * (columnWidth + m_columnSpacing);
            if (apply) {
                visible[i]->setGeometry(QRect(cellX + (columnWidth - hint.width()) / 2,
                                              y + (rowHeight - hint.height()) / 2, hint.width(), hint.height()));
            }
        }
        y += rowHeight + m_rowSpacing;
    }
    // The loop adds a spacing after the last row too, so one is taken off again.
    return y - m_rowSpacing - rect.y();
}

} // namespace pellora
