#pragma once

#include <functional>

class QTextDocument;

namespace pellora {

// Runs a change of how the document is shown (line spacing, insets) that is no edit of the
// body: it adds no undo step and keeps the steps the user can undo. Steps that were undone and
// could be redone are dropped, as after any change. The change must not add or remove text.
void changeWithoutUndoStep(QTextDocument& document, const std::function<void()>& change);

} // namespace pellora
