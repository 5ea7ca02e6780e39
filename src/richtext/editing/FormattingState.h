#pragma once

#include "richtext/NoteTextStyle.h"

#include <optional>

namespace pellora {

// What the editor reports about the text at the caret. A default state has no character
// style, no list, body text and neither undo nor redo.
struct FormattingState {
    enum class ListType { bullet, numbered, checkbox };

    bool isBold = false;
    bool isItalic = false;
    bool isUnderlined = false;
    bool isStrikethrough = false;
    std::optional<ListType> listType;
    NoteTextStyle textStyle = NoteTextStyle::body;
    bool canUndo = false;
    bool canRedo = false;

    friend bool operator==(const FormattingState&, const FormattingState&) = default;
};

} // namespace pellora
