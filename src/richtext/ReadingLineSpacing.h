#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

#include <array>

namespace pellora {

// The "readingLineSpacing" setting: extra space after each line of a shown body.
enum class ReadingLineSpacing { normal, roomy, extraRoomy };

inline constexpr std::array<ReadingLineSpacing, 3> allReadingLineSpacings = {
    ReadingLineSpacing::normal, ReadingLineSpacing::roomy, ReadingLineSpacing::extraRoomy};

QString rawValue(ReadingLineSpacing spacing);
// A stored string that is none of the raw values reads as normal.
ReadingLineSpacing readingLineSpacingFromRawValue(const QString& raw);
// The current choice: "readingLineSpacing" read at the moment of the call.
ReadingLineSpacing currentReadingLineSpacing();
QString label(ReadingLineSpacing spacing);
double lineSpacingFactor(ReadingLineSpacing spacing);

// The space laid out after a line fragment whose last character is at lastCharacterIndex:
// factor × the point size of that character's font (the note text size when it has none);
// 0 when the factor is not above 0 or the text is empty.
double extraSpaceAfterLine(const AttributedText& text, int lastCharacterIndex, double factor, double noteTextSize);

} // namespace pellora
