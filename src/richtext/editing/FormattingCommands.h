#pragma once

#include "base/TextRange.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/document/AttributedText.h"
#include "richtext/editing/FormattingAction.h"

#include <QDate>
#include <QLocale>

#include <optional>

namespace pellora {

// What a toolbar action did to a copy of the body: the host gives the text back to the editor
// (one undo step, and an edit for the autosave, even when nothing changed) and, for the actions
// that insert, moves the caret to `selection`.
struct FormattingEdit {
    std::optional<TextRange> selection;
};

// The body side of a toolbar action at a selection (location L, length N): the four styles over
// a non-empty selection, a list marker at the start of the caret's paragraph (the caret moves
// right by it), indent and outdent of every touched paragraph, the date at the caret. Nothing
// for the actions the editor carries out itself: undo, redo, insert photo, and the four styles
// with an empty selection (they apply to what is typed next).
std::optional<FormattingEdit> applyFormattingAction(AttributedText& text, FormattingAction action, TextRange selection,
                                                    const QDate& today, const QLocale& locale, double noteTextSize);

// A text style chosen from the menu, over every paragraph the selection touches. Returns false
// (and leaves the text) on an empty line; the host then only sets the typing font.
bool applyTextStyle(AttributedText& text, NoteTextStyle style, TextRange selection, double noteTextSize);

} // namespace pellora
