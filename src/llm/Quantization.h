#pragma once

#include <QString>

#include <optional>

namespace pellora {

// The GGUF quantization names by which one file of a model repository is picked.
enum class Quantization {
    IQ1_S, IQ1_M, IQ2_XXS, IQ2_XS, IQ2_S, IQ2_M, Q2_K_S, Q2_K, IQ3_XXS, IQ3_XS, IQ3_S, IQ3_M,
    Q3_K_S, Q3_K_M, Q3_K_L, IQ4_XS, IQ4_NL, Q4_0, Q4_1, Q4_K_S, Q4_K_M, Q5_0, Q5_1, Q5_K_S,
    Q5_K_M, Q6_K, Q8_0,
};

QString rawValue(Quantization quantization);
// Accepts exactly the names above, in the same letter case.
std::optional<Quantization> quantizationFromRawValue(const QString& raw);

} // namespace pellora
