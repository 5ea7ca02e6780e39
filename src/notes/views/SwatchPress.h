#pragma once

#include <functional>

class QAbstractButton;
class QObject;

namespace pellora {

// A colour swatch is pressed, never released: a click, Space, or a screen reader's Press or
// Toggle all check it, and checking it calls `choose`. Unchecking the swatch that is checked
// (pressing the note's own colour again) leaves it checked. Code that mirrors the colour into
// the swatches sets their state with signals blocked.
void chooseWhenPressed(QAbstractButton& swatch, const QObject* receiver, std::function<void()> choose);

} // namespace pellora
