#pragma once

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {

// Where a flow of items goes when it wraps into rows: each item at the right of the one before,
// `spacing` apart, a new row when the next item would pass the maximum row width. Items of a row
// are top-aligned and rows start at the leading edge.
struct FlowArrangement {
    std::vector<QPointF> positions; // one per item, in item order
    // Widest row including the spacing after its last item, by the height of all rows (no
    // trailing spacing below the last).
    QSizeF size;

    // Asks each item its size once: offered the maximum row width when that is above 0, else no
    // width at all (std::nullopt). An item that fits exactly stays in its row; the first item of
    // a row never wraps.
    using Measure = std::function<QSizeF(std::size_t item, std::optional<double> offeredWidth)>;
    static FlowArrangement arrange(std::size_t itemCount, const Measure& measure, double maxRowWidth,
                                   double spacing);
};

} // namespace pellora
