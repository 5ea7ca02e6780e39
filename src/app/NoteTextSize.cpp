#include "app/NoteTextSize.h"

#include "base/Settings.h"

#include <algorithm>

namespace pellora {

double noteTextSizeAfterStep(const QVariant& stored, int step)
{
    // effectiveNoteTextSize already maps a missing or non-positive value to 15 and clamps.
    const double start = Settings::effectiveNoteTextSize(stored);
    return std::clamp(start + step, Settings::minimumNoteTextSize, Settings::maximumNoteTextSize);
}

void adjustNoteTextSize(Settings& settings, int step)
{
    settings.setMacNoteTextSize(noteTextSizeAfterStep(settings.value(SettingsKey::macNoteTextSize), step));
}

void resetNoteTextSize(Settings& settings)
{
    settings.setMacNoteTextSize(Settings::defaultNoteTextSize);
}

} // namespace pellora
