/*
 * Converts between quantization values and their names by searching one constant table in both
 * directions, so the two conversions cannot disagree.
 */
#include "llm/Quantization.h"

#include <array>
#include <utility>

namespace pellora {

namespace {

// A new enumerator needs a row here and a higher count. Without a row, its value converts to an
// empty string and its name is not recognised.
constexpr std::array<std::pair<Quantization, const char*>, 27> names{{
    {Quantization::IQ1_S, "IQ1_S"},     {Quantization::IQ1_M, "IQ1_M"},   {Quantization::IQ2_XXS, "IQ2_XXS"},
    {Quantization::IQ2_XS, "IQ2_XS"},   {Quantization::IQ2_S, "IQ2_S"},   {Quantization::IQ2_M, "IQ2_M"},
    {Quantization::Q2_K_S, "Q2_K_S"},   {Quantization::Q2_K, "Q2_K"},     {Quantization::IQ3_XXS, "IQ3_XXS"},
    {Quantization::IQ3_XS, "IQ3_XS"},   {Quantization::IQ3_S, "IQ3_S"},   {Quantization::IQ3_M, "IQ3_M"},
    {Quantization::Q3_K_S, "Q3_K_S"},   {Quantization::Q3_K_M, "Q3_K_M"}, {Quantization::Q3_K_L, "Q3_K_L"},
    {Quantization::IQ4_XS, "IQ4_XS"},   {Quantization::IQ4_NL, "IQ4_NL"}, {Quantization::Q4_0, "Q4_0"},
    {Quantization::Q4_1, "Q4_1"},       {Quantization::Q4_K_S, "Q4_K_S"}, {Quantization::Q4_K_M, "Q4_K_M"},
    {Quantization::Q5_0, "Q5_0"},       {Quantization::Q5_1, "Q5_1"},     {Quantization::Q5_K_S, "Q5_K_S"},
    {Quantization::Q5_K_M, "Q5_K_M"},   {Quantization::Q6_K, "Q6_K"},     {Quantization::Q8_0, "Q8_0"},
}};

} // namespace

QString rawValue(Quantization quantization)
{
    for (const auto& [value, name] : names) {
        if (value == quantization)
            return QString::fromLatin1(name);
    }
    return {};
}

// The comparison is exact: "Q4_K_M" is found, while "q4_k_m" or a name with spaces around it gives
// nullopt.
std::optional<Quantization> quantizationFromRawValue(const QString& raw)
{
    for (const auto& [value, name] : names) {
        if (raw == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

} // namespace pellora
