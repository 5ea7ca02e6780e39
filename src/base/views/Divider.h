#pragma once

class QFrame;
class QWidget;

namespace pellora {

// The thin sunken line that separates the sections of a sheet or a pane.
QFrame* horizontalDivider(QWidget* parent);

} // namespace pellora
