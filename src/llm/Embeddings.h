#pragma once

#include <cstdint>
#include <vector>

namespace pellora {

// An embedding vector of a text, as the engine computes it.
struct Embeddings {
    explicit Embeddings(std::vector<float> v = {}) : values(std::move(v)), dimension(int64_t(values.size())) {}

    std::vector<float> values;
    int64_t dimension = 0;

    // Cosine similarity clamped to 0…1: 0 for another dimension, a zero vector or opposite vectors.
    double compare(const Embeddings& other) const;
    // The candidate most similar to this one, the earliest among equals; this one for no candidates.
    Embeddings findMostSimilar(const std::vector<Embeddings>& candidates) const;

    // Element-wise; a NaN element never compares equal.
    friend bool operator==(const Embeddings&, const Embeddings&) = default;
};

} // namespace pellora
