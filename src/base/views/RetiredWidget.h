#pragma once

class QWidget;

namespace pellora {

// Takes a widget out of sight now and deletes it once control is back in the main event loop:
// never from inside an event it may be handling, nor while a nested event loop (a menu, a drag,
// a message box of Qt's own) may have it on its stack. What it writes in its destructor is
// written then.
void retireWidget(QWidget* widget);

} // namespace pellora
