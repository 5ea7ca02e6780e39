#pragma once

namespace pellora {

inline constexpr double kDefaultNoteTextSize = 15.0;
inline constexpr double kMinimumNoteTextSize = 11.0;
inline constexpr double kMaximumNoteTextSize = 36.0;

// The note text size a stored "macNoteTextSize" value stands for: 15 when it is not above 0
// (a missing key reads as 0), otherwise clamped to 11…36, fractions kept.
double noteTextSizeFromStored(double stored);

// Rounds to the nearest whole number, halves away from zero.
double roundHalfAwayFromZero(double value);
// Rounds to the nearest half point, halves away from zero.
double roundToHalfPoint(double value);

} // namespace pellora
