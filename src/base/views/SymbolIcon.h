#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

class QWidget;

namespace pellora {

// Icons by the symbol names the design uses ("doc.on.doc", "trash"): the freedesktop theme icon
// of the same meaning when the desktop theme has it, else the symbol as DrawnSymbol draws it (in
// the palette's text colour at the time it is painted), else the style's nearest standard icon,
// else no icon (the control then shows its text).
QIcon symbolIcon(const QString& symbolName, const QWidget* widget = nullptr);
// A symbol DrawnSymbol draws, in the app palette's `role` colour as it is when painted (a
// secondary grey, a button's text); no icon for a name it does not draw.
QIcon paletteSymbolIcon(const QString& symbolName, QPalette::ColorRole role);

} // namespace pellora
