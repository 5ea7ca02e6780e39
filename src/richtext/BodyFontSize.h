#pragma once

#include "richtext/document/AttributedText.h"

#include <optional>

namespace pellora {

// The size most of a body's regular (not bold) text has, to the nearest half point; over all
// runs when every run is bold. Ties go to the smaller size; nothing for a text without fonts.
std::optional<double> dominantBodyFontSize(const AttributedText& text);

// Scales every font so that the dominant body size becomes target (sizes to the nearest half
// point, never below 8). Changes nothing when the sizes are already within 3 %. Returns
// whether fonts were changed.
bool rescaleFontsToBodySize(AttributedText& text, double target);

} // namespace pellora
