#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace pellora {

// Icons by the symbol names the design uses ("doc.on.doc", "trash"): the freedesktop theme icon
// of the same meaning when the desktop theme has it, else the symbol as DrawnSymbol draws it (in
// the palette's text colour at the time it is painted), else the style's nearest standard icon,
// else no icon (the control then shows its text).
QIcon symbolIcon(const QString& symbolName, const QWidget* widget = nullptr);

} // namespace pellora
