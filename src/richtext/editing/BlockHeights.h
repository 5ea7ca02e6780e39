#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace pellora {

// The heights of a document's blocks, in order, with the top of any block and the block at any
// height found in a time that grows with the logarithm of their number (a Fenwick tree): an edit
// that changes one block's height moves every block below it without touching them. Heights are
// whole 64ths of a pixel, so that sums never drift. Blocks coming or going rebuild the sums,
// which is linear but a plain pass over an array.
class BlockHeights {
public:
    static constexpr qint64 unitsPerPixel = 64;
    static qint64 toUnits(qreal pixels);
    static qreal toPixels(qint64 units) { return qreal(units) / unitsPerPixel; }

    int count() const { return int(m_heights.size()); }
    qint64 height(int block) const { return m_heights[std::size_t(block)]; }
    // The sum of all heights.
    qint64 total() const { return top(count()); }
    // The sum of the heights of the blocks before `block` (0 ≤ block ≤ count()).
    qint64 top(int block) const;
    // The block whose span [top, top + height) holds `y`: the first block for a `y` above the
    // top, the last one for a `y` past the end; -1 when there are no blocks. A block of no
    // height holds nothing.
    int blockAt(qint64 y) const;

    void set(int block, qint64 height);
    // Every block `height` tall, `count` of them.
    void reset(int count, qint64 height);
    // Replaces blocks [from, from + removed) by `added` blocks `height` tall.
    void replace(int from, int removed, int added, qint64 height);

private:
    void rebuild();

    std::vector<qint64> m_heights;
    std::vector<qint64> m_tree; // 1-based Fenwick sums of m_heights
};

} // namespace pellora
