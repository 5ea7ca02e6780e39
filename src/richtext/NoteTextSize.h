#pragma once

namespace pellora {

inline constexpr double kDefaultNoteTextSize = 15.0;
inline constexpr double kMinimumNoteTextSize = 11.0;
inline constexpr double kMaximumNoteTextSize = 36.0;

// The note text size now, read from "macNoteTextSize" at the moment of the call: 15 when the
// stored value is not above 0 (a missing key reads as 0), otherwise clamped to 11…36.
double currentNoteTextSize();
// Writes min(36, max(11, currentNoteTextSize() + delta)) to "macNoteTextSize".
void adjustNoteTextSize(double delta);

// Rounds to the nearest whole number, halves away from zero.
double roundHalfAwayFromZero(double value);
// Rounds to the nearest half point, halves away from zero.
double roundToHalfPoint(double value);

} // namespace pellora
