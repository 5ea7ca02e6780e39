#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class QWidget;

namespace pellora {

// The frame the photo sheets share, filling the sheet edge to edge: a header row, a divider and a
// side-by-side split taking the rest. Made in two steps so that the header's buttons come before
// the panes in the focus order.

// The sheet's column and, at its top, a header row holding the bold title; the sheet adds its
// buttons after it.
struct SheetHeader {
    QVBoxLayout* column;
    QWidget* header;
    QHBoxLayout* row;
};
SheetHeader makeSheetHeader(QDialog& sheet, const QString& title);

// Below the header, a divider and the split, whose left pane scrolls down only and is at least
// `leftMinimumWidth` wide. The sheet fills the panes.
struct SheetSplit {
    QSplitter* split;
    QScrollArea* leftScroll;
};
SheetSplit addSheetSplit(QDialog& sheet, QVBoxLayout& column, int leftMinimumWidth);

} // namespace pellora
