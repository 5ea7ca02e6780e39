/*
 * Turns the stored line spacing choice into the extra space laid out below a line. The setting's
 * string is parsed to an enum value, which gives a factor, and the factor is multiplied by a font
 * size. Normal has factor 0, which makes the final step return no space at all.
 */
#include "richtext/ReadingLineSpacing.h"

#include "base/Settings.h"

#include <algorithm>

namespace pellora {

QString rawValue(ReadingLineSpacing spacing)
{
    switch (spacing) {
    case ReadingLineSpacing::roomy: return QStringLiteral("roomy");
    case ReadingLineSpacing::extraRoomy: return QStringLiteral("extraRoomy");
    case ReadingLineSpacing::normal: break;
    }
    return QStringLiteral("normal");
}

ReadingLineSpacing readingLineSpacingFromRawValue(const QString& raw)
{
    for (const ReadingLineSpacing spacing : allReadingLineSpacings) {
        // Compares with the raw value, not the label, and is case-sensitive: "Roomy" is not
        // recognised and ends up as normal.
        if (rawValue(spacing) == raw)
            return spacing;
    }
    return ReadingLineSpacing::normal;
}

ReadingLineSpacing currentReadingLineSpacing()
{
    return readingLineSpacingFromRawValue(Settings::shared().readingLineSpacing());
}

QString label(ReadingLineSpacing spacing)
{
    switch (spacing) {
    case ReadingLineSpacing::roomy: return QStringLiteral("Roomy");
    case ReadingLineSpacing::extraRoomy: return QStringLiteral("Extra Roomy");
    case ReadingLineSpacing::normal: break;
    }
    return QStringLiteral("Normal");
}

double lineSpacingFactor(ReadingLineSpacing spacing)
{
    switch (spacing) {
    case ReadingLineSpacing::roomy: return 0.3;
    case ReadingLineSpacing::extraRoomy: return 0.6;
    case ReadingLineSpacing::normal: break;
    }
    return 0.0;
}

double extraSpaceAfterLine(const AttributedText& text, int lastCharacterIndex, double factor, double noteTextSize)
{
    // Also keeps the clamp below from getting an upper bound of -1 on an empty text.
    if (!(factor > 0) || text.isEmpty())
        return 0.0;
    const int index = std::clamp(lastCharacterIndex, 0, text.length() - 1);
    const std::optional<TextFont>& font = text.attributesAt(index).font;
    // A roomy line ending in a 15 point character gets 0.3 × 15 = 4.5 points; only the last
    // character counts, even if larger text stands earlier in the line.
    return factor * (font ? font->pointSize : noteTextSize);
}

} // namespace pellora
