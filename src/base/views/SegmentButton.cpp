/*
 * A checkable push button that recolours its style option at each paint when checked, leaving the
 * widget's own palette untouched.
 */
#include "base/views/SegmentButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace pellora {

SegmentButton::SegmentButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setCheckable(true);
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (isChecked()) {
        // The Disabled group is left out, so a checked button that is disabled keeps its usual
        // disabled colours.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option.palette.setColor(group, QPalette::Button, option.palette.color(group, QPalette::Highlight));
            option.palette.setColor(group, QPalette::ButtonText, option.palette.color(group, QPalette::HighlightedText));
        }
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace pellora
