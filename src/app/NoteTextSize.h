#pragma once

#include <QVariant>

namespace pellora {

class Settings;

// The note text size after one "Bigger Note Text" (+1) or "Smaller Note Text" (-1) step from
// the stored value: a missing value or one not above 0 counts as 15, the start is clamped to
// 11...36 and so is the result (a stored 40 made smaller gives 35).
double noteTextSizeAfterStep(const QVariant& stored, int step);

// Applies the step to the "macNoteTextSize" setting.
void adjustNoteTextSize(Settings& settings, int step);
// "Standard Note Text Size": writes 15 without reading.
void resetNoteTextSize(Settings& settings);

} // namespace pellora
