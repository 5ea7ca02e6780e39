#pragma once

#include "platform/DesktopPreferences.h"

#include <QString>

#include <functional>

namespace pellora {

// Applies an "appearanceMode" value to the whole app: "light" and "dark" give the Fusion style
// with a light or dark palette; anything else follows the desktop: dark when its settings portal
// prefers dark, else the style and palette the app started with.
void applyAppearance(const QString& mode);
void applyAppearanceForDesktop(const QString& mode, DesktopPreferences::ColorScheme desktopScheme);
// Applies `mode()` again whenever the desktop's colour scheme changes, while `context` lives:
// a desktop switched between light and dark is followed at once in "system" mode.
void followAppearance(DesktopPreferences& desktop, std::function<QString()> mode, QObject* context);

} // namespace pellora
