/*
 * Keeps the stored note text size within its limits when it is adjusted, and rounds font sizes.
 */
#include "richtext/NoteTextSize.h"

#include "base/Settings.h"

#include <algorithm>
#include <cmath>

namespace pellora {

double currentNoteTextSize()
{
    return Settings::shared().noteTextSize();
}

void adjustNoteTextSize(double delta)
{
    Settings::shared().setMacNoteTextSize(
        std::min(kMaximumNoteTextSize, std::max(kMinimumNoteTextSize, currentNoteTextSize() + delta)));
}

double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

double roundToHalfPoint(double value)
{
    // Doubling turns half points into whole steps: 12.25 becomes 24.5, rounds to 25 and gives
    // 12.5.
    return std::round(value * 2.0) / 2.0;
}

} // namespace pellora
