#pragma once

#include <QString>

namespace pellora {

// Applies an "appearanceMode" value to the whole app: "light" and "dark" give the Fusion style
// with a light or dark palette; anything else follows the desktop: dark when its settings portal
// prefers dark, else the style and palette the app started with.
void applyAppearance(const QString& mode);

} // namespace pellora
