#pragma once

#include <QIcon>

namespace pellora {

// The app's icon: the installed theme icon "pellora" when the desktop has it, else the same
// picture (data/icons/pellora.svg) drawn here, since Qt reads no SVG without its SVG module.
QIcon appIcon();

} // namespace pellora
