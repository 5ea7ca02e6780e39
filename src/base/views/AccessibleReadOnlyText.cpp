/*
 * Answers a screen reader's text requests from what a subclass supplies: the readable text and the
 * selected range, offered as at most one selection with index 0. Requests to select are checked
 * here and passed to selectRange, which does nothing unless overridden, while requests to move the
 * cursor or to scroll are ignored.
 */
#include "base/views/AccessibleReadOnlyText.h"

#include <QRect>

#include <algorithm>

namespace pellora {

void AccessibleReadOnlyText::selectRange(int start, int end)
{
    Q_UNUSED(start);
    Q_UNUSED(end);
}

QRect AccessibleReadOnlyText::rangeRect(int start, int end) const
{
    Q_UNUSED(start);
    Q_UNUSED(end);
    return {};
}

void AccessibleReadOnlyText::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    const auto [start, end] = selectionIndex == 0 ? selectedRange() : std::pair<int, int>{0, 0};
    *startOffset = start;
    *endOffset = end;
}

int AccessibleReadOnlyText::selectionCount() const
{
    const auto [start, end] = selectedRange();
    return end > start ? 1 : 0;
}

void AccessibleReadOnlyText::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void AccessibleReadOnlyText::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        selectRange(0, 0);
}

void AccessibleReadOnlyText::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const int count = characterCount();
    // Bad offsets are refused whole, not clamped; equal ones pass and ask for an empty selection.
    if (selectionIndex != 0 || startOffset < 0 || endOffset > count || startOffset > endOffset)
        return;
    selectRange(startOffset, endOffset);
}

// The cursor is taken to stand at the selection's end.
int AccessibleReadOnlyText::cursorPosition() const { return selectedRange().second; }

void AccessibleReadOnlyText::setCursorPosition(int position) { Q_UNUSED(position); }

QString AccessibleReadOnlyText::text(int startOffset, int endOffset) const
{
    const QString all = readableText();
    // A reader asks for "to the end" with -1.
    const qsizetype end = endOffset < 0 ? all.size() : std::min<qsizetype>(endOffset, all.size());
    // Clamped to the end already cut to the text, so the length is never negative: of 5 units,
    // text(8, 20) gets end 5 and start 5, an empty string.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, end);
    return all.mid(start, end - start);
}

int AccessibleReadOnlyText::characterCount() const { return static_cast<int>(readableText().size()); }

QRect AccessibleReadOnlyText::characterRect(int offset) const { return rangeRect(offset, offset + 1); }

int AccessibleReadOnlyText::offsetAtPoint(const QPoint& point) const
{
    Q_UNUSED(point);
    return -1;
}

void AccessibleReadOnlyText::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(startIndex);
    Q_UNUSED(endIndex);
}

QString AccessibleReadOnlyText::attributes(int offset, int* startOffset, int* endOffset) const
{
    // The whole text is one run without attributes, whatever the offset.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace pellora
