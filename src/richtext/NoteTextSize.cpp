#include "richtext/NoteTextSize.h"

#include <cmath>

namespace pellora {

double noteTextSizeFromStored(double stored)
{
    if (!(stored > 0)) // also catches NaN
        return kDefaultNoteTextSize;
    if (stored <= kMinimumNoteTextSize)
        return kMinimumNoteTextSize;
    if (stored > kMaximumNoteTextSize)
        return kMaximumNoteTextSize;
    return stored;
}

double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

double roundToHalfPoint(double value)
{
    return std::round(value * 2.0) / 2.0;
}

} // namespace pellora
