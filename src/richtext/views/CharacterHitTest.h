#pragma once

#include <QPoint>

class QTextEdit;

namespace pellora {

// The character drawn under a point of the text edit's viewport, or -1 (beside the text, below
// the last line, or on a block's end).
int characterIndexAtPoint(const QTextEdit& view, const QPoint& viewportPoint);

} // namespace pellora
