#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// The text style of a run, recognised from its size relative to the note text size.
enum class NoteTextStyle { heading, subheading, body };

inline constexpr std::array<NoteTextStyle, 3> allNoteTextStyles = {NoteTextStyle::heading, NoteTextStyle::subheading,
                                                                  NoteTextStyle::body};

QString rawValue(NoteTextStyle style);
std::optional<NoteTextStyle> noteTextStyleFromRawValue(const QString& raw);

// Heading: bold system font at round(1.45 × size); subheading: bold at round(1.2 × size);
// body: regular at round(size).
TextFont fontForTextStyle(NoteTextStyle style, double noteTextSize);
TextFont fontForTextStyle(NoteTextStyle style); // at the current note text size

// The style of the character before location (the first at 0, the last at or past the end):
// heading when its size is at least 1.325 × the note text size, subheading from 1.1, else body.
NoteTextStyle textStyleAt(const AttributedText& text, int location, double noteTextSize);
// The same ratio rule for one font (body without a font).
NoteTextStyle textStyleOfFont(const std::optional<TextFont>& font, double noteTextSize);
NoteTextStyle textStyleAt(const AttributedText& text, int location); // at the current note text size

} // namespace pellora
