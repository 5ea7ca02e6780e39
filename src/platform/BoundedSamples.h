#pragma once

#include <cstddef>
#include <vector>

namespace pellora {

// Decoded samples that never grow past a limit. Room for the length a file declares is taken
// once at the start; growth beyond it stops at the limit instead of doubling past it, so a file
// that misstates its length costs no more memory than one of the longest length allowed.
class BoundedSamples {
public:
    explicit BoundedSamples(size_t limit) : m_limit(limit) {}

    // Takes room for `count` samples at once, no more than the limit.
    void expect(size_t count);

    size_t size() const { return m_samples.size(); }
    size_t capacity() const { return m_samples.capacity(); }
    size_t remaining() const { return m_limit - m_samples.size(); }

    // `count` more samples (zero) at the end, to be written through the pointer; nullptr, and
    // nothing added, when they would pass the limit.
    float* extend(size_t count);
    // Drops the last `count` samples (the unused part of an extension).
    void dropLast(size_t count);

    std::vector<float> take() { return std::move(m_samples); }

private:
    size_t m_limit;
    std::vector<float> m_samples;
};

} // namespace pellora
