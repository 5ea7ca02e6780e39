#pragma once

#include "base/IcuRegex.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace pellora {

// A pattern of screen furniture and the name it goes by (the filter does not read the name).
struct OCRNoisePattern {
    QString expression;
    QString label;
};

// Captions of buttons and banners of photographed web pages and phone screens, upper-cased.
const QStringList& ocrUIWords();
// Whole-line patterns of clocks, badge counts, battery levels, bare web addresses, lone letters
// and symbols. Each expression is anchored at both ends.
const std::vector<OCRNoisePattern>& ocrNoisePatterns();

// True keeps the line. Blank lines are kept (the caller collapses them); a line is dropped when,
// trimmed of horizontal blanks, it is one of the words (or "+ " and one), matches one of the
// patterns, or is shorter than four characters and holds anything but letters and digits.
// A pattern that does not compile is skipped.
bool isUsefulOCRLine(QStringView line, const QStringList& words, const std::vector<OCRNoisePattern>& patterns);

} // namespace pellora
