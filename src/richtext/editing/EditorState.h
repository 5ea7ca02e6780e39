#pragma once

#include "richtext/editing/FormattingAction.h"
#include "richtext/editing/FormattingState.h"

#include <QTextCharFormat>

#include <optional>

class QTextDocument;

namespace pellora {

// The state at a caret: the four styles of the character before it (the first character at
// 0; none at or past the end), the text style there, undo and redo from the document. The
// editor never reports a list type.
FormattingState formattingStateAt(const QTextDocument& document, int location, double noteTextSize);

// The state after a style was toggled for what is typed next: the styles of the typing format.
FormattingState formattingStateForTyping(const QTextCharFormat& typing, NoteTextStyle textStyle, bool canUndo,
                                         bool canRedo);

// The typing format with bold, italic, underline or strike-through flipped (bold and italic
// start from the regular body font when the format has none). Nothing for other actions.
std::optional<QTextCharFormat> toggledTypingFormat(const QTextCharFormat& typing, FormattingAction action,
                                                   double noteTextSize);

} // namespace pellora
