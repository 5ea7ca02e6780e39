/*
 * Measures which font size carries the most characters in a body, then scales the fonts by the
 * ratio between a wanted size and that one. The rescaling relies on the measurement and gives up
 * when it finds nothing to measure. Sizes pass through roundToHalfPoint on both sides, so 11.9 and
 * 12.1 count as the same 12.
 */
#include "richtext/BodyFontSize.h"

#include "richtext/NoteTextSize.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace pellora {

std::optional<double> dominantBodyFontSize(const AttributedText& text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::map<double, long long> total;
    std::map<double, long long> regular;
    // Counted per distinct attribute record first: a body's runs share a few.
    std::unordered_map<const TextAttributes*, long long> lengthOf;
    for (const AttributedText::Run& run : text.runs()) {
        if (run.attributes->font)
            lengthOf[&run.attributes.get()] += run.length;
    }
    for (const auto& [attributes, length] : lengthOf) {
        const double key = roundToHalfPoint(attributes->font->pointSize);
        total[key] += length;
        if (!attributes->font->bold)
            regular[key] += length;
    }
    // One regular run is enough to put bold text out of the count: 5 regular characters at 12 win
    // over 500 bold ones at 20.
    const std::map<double, long long>& sums = regular.empty() ? total : regular;
    if (sums.empty())
        return std::nullopt;
    // Ascending keys: on a tie the first (smaller) size stays.
    auto best = sums.begin();
    for (auto it = sums.begin(); it != sums.end(); ++it) {
        if (it->second > best->second)
            best = it;
    }
    return best->first;
}

bool rescaleFontsToBodySize(AttributedText& text, double target)
{
    // Written as a negation so that NaN is refused along with zero and negative targets.
    if (!(target > 0))
        return false;
    const std::optional<double> dominant = dominantBodyFontSize(text);
    if (!dominant || !(*dominant > 0))
        return false;
    const double ratio = target / *dominant;
    if (std::abs(ratio - 1.0) <= 0.03)
        return false;
    bool changed = false;
    text.modifyAttributes(0, text.length(), [ratio, &changed](TextAttributes& attributes) {
        if (!attributes.font)
            return;
        // With a dominant size of 12 and a target of 15 the ratio is 1.25: a 17 point font gives
        // 21.25 and rounds to 21.5, while a 6 point font gives 7.5 and is raised to 8.
        attributes.font->pointSize = std::max(8.0, roundToHalfPoint(ratio * attributes.font->pointSize));
        changed = true;
    });
    return changed;
}

} // namespace pellora
