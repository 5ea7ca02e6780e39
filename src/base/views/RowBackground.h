#pragma once

#include <QStyleOptionViewItem>

class QPainter;

namespace pellora {

// Draws a list row's background (selection, hover, focus) as the style does, without its text or
// icon: the delegates paint their own content over it. `option` is the delegate's initialised one.
void paintRowBackground(QPainter* painter, QStyleOptionViewItem option);

} // namespace pellora
