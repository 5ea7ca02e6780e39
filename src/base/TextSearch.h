#pragma once

#include "base/TextRange.h"

#include <QStringView>

#include <optional>

namespace pellora::text {

// First occurrence of `needle` in `text` at or after UTF-16 offset `from`, ignoring letter case
// and diacritics with no locale tailoring ("cafe" finds "Café", "CAFÉ" and "Cafe" + U+0301).
// The range is in `text`'s own UTF-16 units and covers whole characters, combining marks
// included. None for an empty needle or when there is no occurrence.
std::optional<TextRange> rangeOfIgnoringCaseAndDiacritics(QStringView text, QStringView needle, qsizetype from = 0);

bool containsIgnoringCaseAndDiacritics(QStringView text, QStringView needle);

} // namespace pellora::text
