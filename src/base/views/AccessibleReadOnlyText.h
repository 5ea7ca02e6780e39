#pragma once

#include <QAccessible>

#include <utility>

namespace pellora {

// The text interface of a control whose text a screen reader can read but not change (a label's
// passage, the choice a list box shows): offsets count UTF-16 units of readableText().
class AccessibleReadOnlyText : public QAccessibleTextInterface {
public:
    virtual QString readableText() const = 0;
    // The selected range, start and end; an empty one when nothing is selected.
    virtual std::pair<int, int> selectedRange() const { return {0, 0}; }
    virtual void selectRange(int start, int end);
    // Where the text from start to end is, on the screen; none by default.
    virtual QRect rangeRect(int start, int end) const;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};

} // namespace pellora
