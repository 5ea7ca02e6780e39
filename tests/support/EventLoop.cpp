#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace pellora::test {

bool processEventsUntil(const std::function<bool()>& condition, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    while (!condition()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace pellora::test
