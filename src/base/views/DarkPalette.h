#pragma once

#include <QPalette>

namespace pellora {

// The app's dark look: every role the views and the style draw with, so nothing is left in the
// light look's shades.
QPalette darkPalette();

} // namespace pellora
