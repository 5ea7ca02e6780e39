/*
 * Waits for a widget's first paint event and then queues a callback for a later turn of the event
 * loop. The filter is a child of the widget, so it also goes when the widget is never painted.
 */
#include "app/views/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pellora {

namespace {

class FirstPaintFilter : public QObject {
public:
    FirstPaintFilter(QWidget& widget, std::function<void()> then)
        : QObject(&widget)
        , m_then(std::move(then))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            // After this paint has been handled and flushed to the screen.
            QTimer::singleShot(0, watched, std::move(m_then));
            // A moved-from std::function has no specified content; emptying it makes the test
            // above fail for a further paint.
            m_then = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstPaint(QWidget& widget, std::function<void()> then)
{
    new FirstPaintFilter(widget, std::move(then));
}

} // namespace pellora
