#pragma once

#include <QIODevice>

#include <cstdint>
#include <vector>

namespace pellora::test {

// Reproducible weight values for generated models: the same seed gives the same file.
class RandomWeights {
public:
    explicit RandomWeights(uint64_t seed) : m_state(seed) {}

    // Uniform in [-amplitude, amplitude].
    float next(float amplitude)
    {
        // splitmix64: fast enough for a few hundred million values, and well spread.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const float unit = static_cast<float>(z >> 40) / static_cast<float>(1ull << 24); // [0, 1)
        return (unit * 2.0f - 1.0f) * amplitude;
    }

private:
    uint64_t m_state;
};

enum class WeightFill { Random, Ones, Zeros };

// Streams `count` values to `out` as f32 or f16, in chunks so that large tensors never sit in
// memory whole. Returns false when the device refuses the bytes.
bool writeWeights(QIODevice& out, int64_t count, bool halfPrecision, WeightFill fill, RandomWeights& random,
                  float amplitude);

} // namespace pellora::test
