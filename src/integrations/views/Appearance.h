#pragma once

#include <QString>

namespace pellora {

// Applies an "appearanceMode" value to the whole app: "light" and "dark" give the Fusion style
// with a light or dark palette; anything else puts back the style and palette the app started
// with, which follow the desktop.
void applyAppearance(const QString& mode);

} // namespace pellora
