/*
 * Finds the character under a point by testing the two characters beside the nearest caret
 * position, each against the caret rectangles before and after it. A point outside both gives -1.
 */
#include "richtext/views/CharacterHitTest.h"

#include "richtext/editing/DocumentBridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace pellora {

int characterIndexAtPoint(const QTextEdit& view, const QPoint& point)
{
    QTextDocument* document = view.document();
    const QTextCursor near = view.cursorForPosition(point);
    // The caret position nearest to the point lies on one side of the character.
    for (const int index : {near.position() - 1, near.position()}) {
        if (index < 0 || index >= documentLength(*document))
            continue;
        QTextCursor before(document);
        before.setPosition(index);
        QTextCursor after(document);
        after.setPosition(index + 1);
        // If index + 1 is in the next block, index is the paragraph's end, which is no character
        // to hit.
        if (after.block() != before.block())
            continue;
        const QRect start = view.cursorRect(before);
        const QRect end = view.cursorRect(after);
        if (start.top() != end.top())
            continue; // the line wraps between the two
        // In right-to-left text the caret after a character lies left of the one before it, hence
        // min and max.
        if (point.x() >= std::min(start.left(), end.left()) && point.x() <= std::max(start.left(), end.left())
            && point.y() >= start.top() && point.y() <= start.bottom())
            return index;
    }
    return -1;
}

} // namespace pellora
