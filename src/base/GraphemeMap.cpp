/*
 * Finds the character boundaries of a text once, in the constructor, and keeps them as a rising
 * list of UTF-16 offsets, so an index is looked up directly and an offset by binary search.
 */
#include "base/GraphemeMap.h"

#include "base/IcuSupport.h"

#include <algorithm>

namespace pellora {

GraphemeMap::GraphemeMap(const QString& text)
    : m_text(text)
{
    // The list is never empty, so count(), its size less one, is 0 for an empty text.
    m_boundaries.push_back(0);
    if (text.isEmpty())
        return;
    icu_support::CharacterBreakLease lease(text);
    if (auto* it = lease.iterator()) {
        // The 0 it returns is already in the list.
        it->first();
        for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
            m_boundaries.push_back(p);
        return;
    }
    // No break data: code points, which at least never splits a surrogate pair.
    for (qsizetype i = 0; i < text.size();) {
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        m_boundaries.push_back(i);
    }
}

std::optional<qsizetype> GraphemeMap::utf16Offset(qsizetype index) const
{
    if (index < 0 || index > count())
        return std::nullopt;
    return m_boundaries[static_cast<size_t>(index)];
}

std::optional<qsizetype> GraphemeMap::index(qsizetype utf16Offset) const
{
    const auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), utf16Offset);
    if (it == m_boundaries.end() || *it != utf16Offset)
        return std::nullopt;
    return static_cast<qsizetype>(it - m_boundaries.begin());
}

QString GraphemeMap::mid(qsizetype start, qsizetype length) const
{
    const qsizetype n = count();
    start = std::clamp<qsizetype>(start, 0, n);
    // Limiting length to what is left before adding it keeps a huge length from overflowing: of 5
    // characters, start 3 and length 10 end at 5.
    const qsizetype end = length < 0 ? n : start + qMin(length, n - start);
    const qsizetype from = m_boundaries[static_cast<size_t>(start)];
    return m_text.mid(from, m_boundaries[static_cast<size_t>(end)] - from);
}

} // namespace pellora
