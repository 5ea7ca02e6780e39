#pragma once

class QFrame;
class QWidget;

namespace pellora {

// The thin line that separates the sections of a sheet or a pane (or, upright, its columns), in
// the palette's text colour faded, as it is when painted.
QFrame* horizontalDivider(QWidget* parent);
QFrame* verticalDivider(QWidget* parent);

} // namespace pellora
