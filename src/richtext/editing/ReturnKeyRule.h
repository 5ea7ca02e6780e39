#pragma once

#include "richtext/document/AttributedText.h"

namespace pellora {

// What Return does at a selection of a body.
struct ReturnKeyDecision {
    enum class Kind {
        continueList, // replace [start, start + length) with `insertion` (a line feed and the next marker)
        endList,      // remove the empty item's marker [start, start + length); no line feed
        newLine,      // a plain line feed, inserted by the text view itself
    };
    Kind kind = Kind::newLine;
    int start = 0;
    int length = 0;
    AttributedText insertion;
    int caret = 0; // after the change (continueList, endList)
    // newLine at the very end of a heading or subheading line: what is typed next is body text.
    bool resetTypingToBody = false;
};

// The list continuation and end-of-list rule, and the heading-end rule. The continuation is in
// the body font at the note text size and the label colour; it keeps the line's indent. A
// numbered item continues with the next number (1 after the largest number that fits); a
// checkbox item with a new open box.
ReturnKeyDecision decideReturn(const AttributedText& text, int selectionStart, int selectionLength,
                               double noteTextSize);

} // namespace pellora
