#pragma once

#include <QPalette>

class QWidget;

namespace pellora {

// Shows `widget`'s `role` (a button's text, say) in the app palette's `source` colour, taken
// again whenever the palette changes, so a switch between light and dark is followed; every other
// role goes on following the app's palette. For a label, `setForegroundRole` does the same.
void showRoleAs(QWidget* widget, QPalette::ColorRole role, QPalette::ColorRole source);

} // namespace pellora
