/*
 * Scores embeddings by cosine similarity and picks the closest candidate. findMostSimilar() rests
 * entirely on compare(), which answers 0 whenever no meaningful score exists.
 */
#include "llm/Embeddings.h"

#include <algorithm>
#include <cmath>

namespace pellora {

double Embeddings::compare(const Embeddings& other) const
{
    if (dimension != other.dimension)
        return 0.0;
    float dot = 0.0f;
    // dimension is a separate public field and may differ from the vector's real size, so the loop
    // stays within the shorter vector.
    const size_t paired = std::min(values.size(), other.values.size());
    for (size_t i = 0; i < paired; ++i)
        dot += values[i] * other.values[i];
    float norm = 0.0f;
    for (float v : values)
        norm += v * v;
    float otherNorm = 0.0f;
    for (float v : other.values)
        otherNorm += v * v;
    // Written as a negated test so that a NaN norm is caught too, along with the zero that would
    // divide by zero.
    if (!(norm > 0.0f) || !(otherNorm > 0.0f))
        return 0.0;
    const double similarity = double(dot / (std::sqrt(norm) * std::sqrt(otherNorm)));
    if (!std::isfinite(similarity) || similarity < 0.0)
        return 0.0;
    return std::min(similarity, 1.0);
}

Embeddings Embeddings::findMostSimilar(const std::vector<Embeddings>& candidates) const
{
    if (candidates.empty())
        return *this;
    size_t best = 0;
    double bestScore = compare(candidates.front());
    for (size_t i = 1; i < candidates.size(); ++i) {
        const double score = compare(candidates[i]);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return candidates[best];
}

} // namespace pellora
