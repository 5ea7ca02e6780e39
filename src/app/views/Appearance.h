#pragma once

#include <QString>

namespace pellora {

// Applies the "appearanceMode" setting to the whole app: exactly "light" or "dark" gives the
// Fusion style with a light or dark palette; anything else ("system", "Dark") follows the
// desktop: its portal preference when it states one, else the platform's own style and palette.
void applyAppearance(const QString& mode);

} // namespace pellora
