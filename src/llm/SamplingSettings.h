#pragma once

#include <cstdint>

namespace pellora {

// The values the engine's sampler chain is built from.
struct SamplingSettings {
    uint32_t seed = 0;
    int32_t topK = 40;
    float topP = 0.95f;
    float temp = 0.8f;
    float repeatPenalty = 1.2f;
    int32_t repetitionLookback = 64;
};

} // namespace pellora
