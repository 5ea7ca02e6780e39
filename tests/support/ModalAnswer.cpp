/*
 * Queues the answer on a zero-delay timer, so it runs in whichever event loop turns next, then
 * sets the flag that wait() polls.
 */
#include "support/ModalAnswer.h"

#include "support/EventLoop.h"

#include <QApplication>
#include <QTimer>

namespace pellora::test {

ModalAnswer::ModalAnswer(std::function<void(QWidget* modal)> answer)
{
    // The callback shares ownership of the flag, so it may outlive this object.
    QTimer::singleShot(0, [answered = m_answered, answer = std::move(answer)] {
        answer(QApplication::activeModalWidget());
        *answered = true;
    });
}

bool ModalAnswer::wait(int limitMs) const
{
    return processEventsUntil([this] { return answered(); }, limitMs);
}

} // namespace pellora::test
