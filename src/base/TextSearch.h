#pragma once

#include "base/TextRange.h"

#include <QStringView>

#include <atomic>
#include <optional>
#include <vector>

namespace pellora::text {

// First occurrence of `needle` in `text` at or after UTF-16 offset `from`, ignoring letter case
// and diacritics with no locale tailoring ("cafe" finds "Café", "CAFÉ" and "Cafe" + U+0301).
// The range is in `text`'s own UTF-16 units and covers whole characters, combining marks
// included. None for an empty needle or when there is no occurrence.
std::optional<TextRange> rangeOfIgnoringCaseAndDiacritics(QStringView text, QStringView needle, qsizetype from = 0);

bool containsIgnoringCaseAndDiacritics(QStringView text, QStringView needle);

// Every occurrence in order, matched as above and not overlapping, at most `limit` of them.
// Stops early (returning what it found) once `stop` is set, so a search overtaken by a newer
// one costs nothing more.
std::vector<TextRange> rangesOfIgnoringCaseAndDiacritics(QStringView text, QStringView needle, std::size_t limit,
                                                         const std::atomic<bool>* stop = nullptr);

} // namespace pellora::text
