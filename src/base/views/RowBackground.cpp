/*
 * Has the widget's style, or the application's when the option names no widget, draw the item from
 * a by-value copy with its content blanked.
 */
#include "base/views/RowBackground.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace pellora {

void paintRowBackground(QPainter* painter, QStyleOptionViewItem option)
{
    option.text.clear();
    option.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

} // namespace pellora
