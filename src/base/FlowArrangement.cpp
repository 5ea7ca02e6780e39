/*
 * Places items in one pass, each by the sizes of those before it, and wraps to a new row when
 * needed.
 */
#include "base/FlowArrangement.h"

#include <algorithm>

namespace pellora {

FlowArrangement FlowArrangement::arrange(std::size_t itemCount, const Measure& measure, double maxRowWidth,
                                         double spacing)
{
    FlowArrangement result;
    result.positions.reserve(itemCount);
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double widest = 0;
    for (std::size_t i = 0; i < itemCount; ++i) {
        const QSizeF size = measure(i, maxRowWidth > 0 ? std::optional<double>(maxRowWidth) : std::nullopt);
        // With a row width of 100 and spacing 10, two items 45 wide share a row (55 + 45 is not
        // above 100) and a third wraps.
        if (x > 0 && x + size.width() > maxRowWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions.emplace_back(x, y);
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
        widest = std::max(widest, x);
    }
    result.size = QSizeF(widest, y + rowHeight);
    return result;
}

} // namespace pellora
