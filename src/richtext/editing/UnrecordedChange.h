#pragma once

#include <functional>

class QTextDocument;

namespace pellora {

// Runs a change of how the document is shown (line spacing, insets) that is no edit of the
// body: it adds no undo step and keeps the steps the user can undo and redo. It runs with every
// step that could be redone done (and undone again after), so it must read the document when it
// runs, and must not add or remove text. Blocks that a later undo or redo brings back keep the
// formats they were recorded with.
void changeWithoutUndoStep(QTextDocument& document, const std::function<void()>& change);

} // namespace pellora
