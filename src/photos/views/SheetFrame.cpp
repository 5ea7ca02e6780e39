/*
 * Builds the widgets of a sheet from the top down in one column layout. makeSheetHeader() has to
 * run first, on a dialog without a layout, because it installs the column that addSheetSplit()
 * then appends to. The returned pointers are only for filling the frame in; the widgets belong to
 * their Qt parents.
 */
#include "photos/views/SheetFrame.h"

#include "base/views/Divider.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace pellora {

SheetHeader makeSheetHeader(QDialog& sheet, const QString& title)
{
    SheetHeader made {};
    made.column = new QVBoxLayout(&sheet);
    made.column->setContentsMargins(0, 0, 0, 0);
    made.column->setSpacing(0);
    made.header = new QWidget(&sheet);
    made.row = new QHBoxLayout(made.header);
    auto* titleLabel = new QLabel(title, made.header);
    QFont bold = sheet.font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    made.row->addWidget(titleLabel);
    // Pushes whatever the sheet adds to the row later to the right edge.
    made.row->addStretch();
    made.column->addWidget(made.header);
    return made;
}

SheetSplit addSheetSplit(QDialog& sheet, QVBoxLayout& column, int leftMinimumWidth)
{
    column.addWidget(horizontalDivider(&sheet));

    SheetSplit made {};
    made.split = new QSplitter(Qt::Horizontal, &sheet);
    // Keeps a pane from being dragged shut, so the left one holds its minimum width.
    made.split->setChildrenCollapsible(false);
    made.leftScroll = new QScrollArea(made.split);
    made.leftScroll->setMinimumWidth(leftMinimumWidth);
    // The content follows the pane's width, which suits a pane with no horizontal scroll bar.
    made.leftScroll->setWidgetResizable(true);
    made.leftScroll->setFrameShape(QFrame::NoFrame);
    made.leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch of 1 gives the split the height left over by the header and divider.
    column.addWidget(made.split, 1);
    return made;
}

} // namespace pellora
