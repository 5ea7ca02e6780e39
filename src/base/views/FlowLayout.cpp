/*
 * Measures the items, lets FlowArrangement place them in wrapping rows, and moves each item to its
 * place. Height for a width, size hint and final geometry come from the same arrange(), so the
 * space asked for matches the rows laid out. measureItem is shared by measuring and placing.
 */
#include "base/views/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

QSizeF measureItem(const QLayoutItem* item, std::optional<double> offeredWidth)
{
    const QSize hint = item->sizeHint();
    if (!offeredWidth)
        return QSizeF(hint);
    // Rounding down keeps a capped item inside the row: a hint of 120 offered 79.6 becomes 79
    // wide, and an item whose height depends on its width is then asked for it at 79.
    const int width = std::min(hint.width(), static_cast<int>(std::floor(*offeredWidth)));
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
    return QSizeF(width, height);
}

} // namespace

FlowLayout::FlowLayout(double spacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items; takeAt(0) gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

FlowArrangement FlowLayout::arrange(double maxRowWidth) const
{
    return FlowArrangement::arrange(
        static_cast<std::size_t>(m_items.size()),
        [this](std::size_t i, std::optional<double> width) { return measureItem(m_items[qsizetype(i)], width); },
        maxRowWidth, m_spacing);
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }
int FlowLayout::count() const { return static_cast<int>(m_items.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < m_items.size() ? m_items[index] : nullptr; }
QLayoutItem* FlowLayout::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const
{
    // Rounded up so that a fractional height does not cut off the last row.
    return static_cast<int>(std::ceil(arrange(width).size.height()));
}

QSize FlowLayout::sizeHint() const
{
    return arrange(0).size.toSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(QSize(item->minimumSize().width(), 0));
    return size.expandedTo(QSize(0, heightForWidth(size.width())));
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const FlowArrangement arrangement = arrange(rect.width());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // A width of zero or less counts as no offer, since capping to it would leave items
        // without width.
        const QSizeF size = measureItem(m_items[i], rect.width() > 0 ? std::optional<double>(rect.width()) : std::nullopt);
        const QPointF at = arrangement.positions[std::size_t(i)];
        m_items[i]->setGeometry(QRect(QPoint(rect.x() + int(at.x()), rect.y() + int(at.y())), size.toSize()));
    }
}

} // namespace pellora
