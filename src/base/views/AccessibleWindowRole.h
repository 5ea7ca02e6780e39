#pragma once

struct QMetaObject;

namespace pellora {

// Assistive technology sees a free-standing QWidget window (neither a dialog nor a main window)
// as a "filler", not as a window it can list and switch to. Widgets of `windowClass` (and of its
// subclasses) are exposed as windows instead. Call it before the first one is shown.
void exposeAsWindow(const QMetaObject& windowClass);

} // namespace pellora
