#pragma once

#include <functional>

class QWidget;

namespace pellora {

// Runs `then` once, on the event-loop turn after `widget` is first painted: work that must not
// delay the first picture the user sees starts there.
void afterFirstPaint(QWidget& widget, std::function<void()> then);

} // namespace pellora
