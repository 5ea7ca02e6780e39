/*
 * Derives the formatting state an editor shows at its caret, and the next typing format when a
 * style is switched. Both state functions and the toggle first convert to TextAttributes and read
 * the flags from there, so a caret in existing text and a pending typing format are judged by the
 * same tests. Nothing here changes the document or the format passed in; callers receive new
 * values and apply them themselves.
 */
#include "richtext/editing/EditorState.h"

#include "richtext/editing/DocumentBridge.h"

#include <QTextDocument>

#include <algorithm>

namespace pellora {

FormattingState formattingStateAt(const QTextDocument& document, int location, double noteTextSize)
{
    FormattingState state;
    state.canUndo = document.isUndoAvailable();
    state.canRedo = document.isRedoAvailable();
    const int length = documentLength(document);
    // At or past the end the four flags stay false while the text style below is still read. With
    // length 5 and location 5, bold is off but the style comes from the character at index 4.
    if (location < length) {
        const TextAttributes attributes = attributesAtDocumentIndex(document, std::max(0, location - 1));
        state.isBold = attributes.font && attributes.font->bold;
        state.isItalic = attributes.font && attributes.font->italic;
        state.isUnderlined = attributes.underlineStyle != 0;
        state.isStrikethrough = attributes.strikethroughStyle != 0;
    }
    if (length > 0) {
        // The check for a non-empty document keeps the upper bound at 0 or more; std::clamp has
        // undefined behaviour when the upper bound is below the lower one.
        const int index = std::clamp(location - 1, 0, length - 1);
        state.textStyle = textStyleOfFont(attributesAtDocumentIndex(document, index).font, noteTextSize);
    }
    return state;
}

FormattingState formattingStateForTyping(const QTextCharFormat& typing, NoteTextStyle textStyle, bool canUndo,
                                         bool canRedo)
{
    const TextAttributes attributes = attributesFromFormat(typing);
    FormattingState state;
    state.isBold = attributes.font && attributes.font->bold;
    state.isItalic = attributes.font && attributes.font->italic;
    state.isUnderlined = attributes.underlineStyle != 0;
    state.isStrikethrough = attributes.strikethroughStyle != 0;
    state.textStyle = textStyle;
    state.canUndo = canUndo;
    state.canRedo = canRedo;
    return state;
}

std::optional<QTextCharFormat> toggledTypingFormat(const QTextCharFormat& typing, FormattingAction action,
                                                   double noteTextSize)
{
    TextAttributes attributes = attributesFromFormat(typing);
    switch (action) {
    case FormattingAction::bold:
    case FormattingAction::italic: {
        TextFont font = attributes.font.value_or(TextFont::system(noteTextSize));
        if (action == FormattingAction::bold)
            font.bold = !font.bold;
        else
            font.italic = !font.italic;
        attributes.font = font;
        break;
    }
    case FormattingAction::underline: attributes.underlineStyle = attributes.underlineStyle == 0 ? 1 : 0; break;
    case FormattingAction::strikethrough:
        attributes.strikethroughStyle = attributes.strikethroughStyle == 0 ? 1 : 0;
        break;
    default: return std::nullopt;
    }
    // Merging onto a copy of the typing format keeps the properties that the changed format does
    // not set.
    QTextCharFormat result = typing;
    const QTextCharFormat changed = formatFromAttributes(attributes);
    result.merge(changed);
    // A merge overwrites only properties present in the other format, so a style switched off is
    // cleared explicitly; otherwise the old underline or strike-through could survive from the
    // copy.
    if (attributes.underlineStyle == 0)
        result.setFontUnderline(false);
    if (attributes.strikethroughStyle == 0)
        result.setFontStrikeOut(false);
    return result;
}

} // namespace pellora
