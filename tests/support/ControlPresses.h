#pragma once

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;

namespace pellora::test {

// One way a user presses a button: the mouse, the keyboard, or a screen reader's action. A
// control must do the same whichever way it is pressed.
struct ControlPress {
    std::string way;
    std::function<void(QAbstractButton&)> press;
};

// A click, Space with the focus on it, and the action the control offers assistive technology
// (Press, Toggle or Show Menu, as its kind has).
std::vector<ControlPress> pressWays();

} // namespace pellora::test
