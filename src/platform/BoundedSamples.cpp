/*
 * Keeps the sample count within the limit by checking before each growth and by capping every
 * reservation.
 */
#include "platform/BoundedSamples.h"

#include <algorithm>

namespace pellora {

void BoundedSamples::expect(size_t count)
{
    m_samples.reserve(std::min(count, m_limit));
}

float* BoundedSamples::extend(size_t count)
{
    const size_t at = m_samples.size();
    // Compared with the room left, so a huge count cannot overflow a sum.
    if (count > remaining())
        return nullptr;
    // Grows by half, capped: at capacity 1000 and limit 1300, needing 1001 reserves min(1300,
    // 1500) = 1300. Growing may move the samples, so earlier pointers from extend() become
    // invalid.
    if (at + count > m_samples.capacity())
        m_samples.reserve(std::min(m_limit, std::max(at + count, m_samples.capacity() + m_samples.capacity() / 2)));
    m_samples.resize(at + count);
    return m_samples.data() + at;
}

void BoundedSamples::dropLast(size_t count)
{
    // Dropping more than there is empties the list instead of wrapping below zero.
    m_samples.resize(m_samples.size() - std::min(count, m_samples.size()));
}

} // namespace pellora
