#pragma once

#include <optional>

namespace pellora {

// The desktop's light or dark preference from the freedesktop settings portal
// (org.freedesktop.appearance color-scheme): true for dark, false for light, none when there is
// no portal or it states no preference. Asks once, with a short timeout.
std::optional<bool> systemPrefersDark();

} // namespace pellora
