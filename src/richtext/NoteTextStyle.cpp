/*
 * Maps text styles to fonts and back. A style is not read from a stored mark: it is inferred from
 * the ratio of a font's size to the note text size, so the factors used to build fonts and the
 * thresholds used to recognise them must be changed together.
 */
#include "richtext/NoteTextStyle.h"

#include "richtext/NoteTextSize.h"

#include <algorithm>

namespace pellora {

QString rawValue(NoteTextStyle style)
{
    switch (style) {
    case NoteTextStyle::heading: return QStringLiteral("heading");
    case NoteTextStyle::subheading: return QStringLiteral("subheading");
    case NoteTextStyle::body: break;
    }
    return QStringLiteral("body");
}

std::optional<NoteTextStyle> noteTextStyleFromRawValue(const QString& raw)
{
    // Searching through rawValue keeps the two directions in step; the match is exact and
    // case-sensitive.
    for (const NoteTextStyle style : allNoteTextStyles) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

TextFont fontForTextStyle(NoteTextStyle style, double noteTextSize)
{
    switch (style) {
    // At a note size of 15 this gives 21.75, rounded to 22, and the subheading gives 18. They read
    // back as ratios 1.47 and 1.2.
    case NoteTextStyle::heading: return TextFont::system(roundHalfAwayFromZero(noteTextSize * 1.45), true);
    case NoteTextStyle::subheading: return TextFont::system(roundHalfAwayFromZero(noteTextSize * 1.2), true);
    case NoteTextStyle::body: break;
    }
    return TextFont::system(roundHalfAwayFromZero(noteTextSize));
}

TextFont fontForTextStyle(NoteTextStyle style)
{
    return fontForTextStyle(style, currentNoteTextSize());
}

NoteTextStyle textStyleAt(const AttributedText& text, int location)
{
    return textStyleAt(text, location, currentNoteTextSize());
}

NoteTextStyle textStyleAt(const AttributedText& text, int location, double noteTextSize)
{
    if (text.isEmpty() || !(noteTextSize > 0))
        return NoteTextStyle::body;
    // The clamp needs a non-empty text, which the check above ensures.
    const int index = std::clamp(location - 1, 0, text.length() - 1);
    return textStyleOfFont(text.attributesAt(index).font, noteTextSize);
}

NoteTextStyle textStyleOfFont(const std::optional<TextFont>& font, double noteTextSize)
{
    if (!font || !(noteTextSize > 0))
        return NoteTextStyle::body;
    const double ratio = font->pointSize / noteTextSize;
    // Each threshold lies midway between two factors: 1.325 between 1.2 and 1.45, 1.1 between 1
    // and 1.2. Boldness plays no part, so bold text at the note size is still body.
    if (ratio >= 1.325)
        return NoteTextStyle::heading;
    if (ratio >= 1.1)
        return NoteTextStyle::subheading;
    return NoteTextStyle::body;
}

} // namespace pellora
