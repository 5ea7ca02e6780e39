#include "base/views/RetiredWidget.h"

#include <QThread>
#include <QTimer>
#include <QWidget>

namespace pellora {

namespace {

// Long enough not to spin while a nested loop waits for the user.
constexpr int nestedLoopRetryMs = 100;

void deleteOutsideNestedLoops(QWidget* widget)
{
    // Deferred deletes posted inside a nested loop run in that loop: wait until it has ended.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(nestedLoopRetryMs, widget, [widget] { deleteOutsideNestedLoops(widget); });
        return;
    }
    widget->deleteLater();
}

} // namespace

void retireWidget(QWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->hide();
    deleteOutsideNestedLoops(widget);
}

} // namespace pellora
