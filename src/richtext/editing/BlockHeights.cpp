/*
 * Keeps two arrays in step, the plain heights and partial sums over them, so that prefix sums,
 * searches by position and single changes each take a logarithmic number of steps. One changed
 * height is pushed through the sums as a difference, while a change in the number of blocks goes
 * through rebuild(). Block numbers are not checked here, so callers must pass ones in range.
 */
#include "richtext/editing/BlockHeights.h"

#include <QtMath>

#include <algorithm>

namespace pellora {

qint64 BlockHeights::toUnits(qreal pixels)
{
    return qRound64(pixels * unitsPerPixel);
}

qint64 BlockHeights::top(int block) const
{
    qint64 sum = 0;
    // Each step clears the lowest set bit: top(6) adds m_tree[6] (blocks 4 and 5), then m_tree[4]
    // (blocks 0 to 3).
    for (std::size_t index = std::size_t(block); index > 0; index &= index - 1)
        sum += m_tree[index];
    return sum;
}

int BlockHeights::blockAt(qint64 y) const
{
    if (m_heights.empty())
        return -1;
    if (y < 0)
        return 0;
    // The largest prefix of blocks whose heights sum to at most y: the block after it holds y.
    std::size_t position = 0;
    std::size_t step = 1;
    while (step * 2 <= m_heights.size())
        step *= 2;
    qint64 rest = y;
    // Heights 10, 0, 20 with y = 10: step 2 takes the sum 10, step 1 refuses 20, giving block 2
    // and passing over the empty one.
    for (; step > 0; step /= 2) {
        const std::size_t next = position + step;
        if (next <= m_heights.size() && m_tree[next] <= rest) {
            position = next;
            rest -= m_tree[next];
        }
    }
    return int(std::min(position, m_heights.size() - 1));
}

void BlockHeights::set(int block, qint64 height)
{
    const qint64 delta = height - m_heights[std::size_t(block)];
    if (delta == 0)
        return;
    m_heights[std::size_t(block)] = height;
    for (std::size_t index = std::size_t(block) + 1; index < m_tree.size(); index += index & (~index + 1))
        m_tree[index] += delta;
}

void BlockHeights::reset(int count, qint64 height)
{
    m_heights.assign(std::size_t(std::max(count, 0)), height);
    rebuild();
}

void BlockHeights::replace(int from, int removed, int added, qint64 height)
{
    if (removed == added) {
        for (int block = from; block < from + added; ++block)
            set(block, height);
        return;
    }
    m_heights.erase(m_heights.begin() + from, m_heights.begin() + from + removed);
    m_heights.insert(m_heights.begin() + from, std::size_t(added), height);
    rebuild();
}

void BlockHeights::rebuild()
{
    m_tree.assign(m_heights.size() + 1, 0);
    for (std::size_t index = 1; index < m_tree.size(); ++index) {
        m_tree[index] += m_heights[index - 1];
        const std::size_t parent = index + (index & (~index + 1));
        if (parent < m_tree.size())
            m_tree[parent] += m_tree[index];
    }
}

} // namespace pellora
