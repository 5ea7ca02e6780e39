#pragma once

#include <QToolButton>

namespace pellora {

// A tool button with a menu that a screen reader can use. Qt's own tool button ignores the Show
// Menu action of a button whose menu opens at once, offers no Press on a split button, and runs
// the menu in a nested event loop from inside the screen reader's call, which then waits for an
// answer until it gives up. On this button Press does what a click does (a button whose menu
// opens at once opens it) and Show Menu opens the menu; both answer at once, the work runs
// after the call, and the menu pops up without a nested event loop. Mouse and keyboard behave
// as on any tool button.
class MenuToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuToolButton(QWidget* parent = nullptr);

    // Pops the menu up below the button and returns at once (nothing without a menu).
    void popUpMenu();
};

} // namespace pellora
