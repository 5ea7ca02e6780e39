#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace pellora {

// The toolbar's icons, drawn by hand in one colour so that they look the same on every desktop
// (icon themes differ and may be missing). Names are the actions' symbol names; an unknown name
// draws its first letter.
QIcon symbolIcon(const QString& systemImage, const QColor& color, int size = 16);

} // namespace pellora
