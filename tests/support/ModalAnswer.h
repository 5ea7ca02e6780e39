#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace pellora::test {

// Answers a dialog as the user would, whether the code under test waits for it in a loop of its
// own or opens it and returns: `answer` gets the active modal window (or none) on the next turn
// of the event loop, inside that loop when there is one. Every wait has a deadline.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget* modal)> answer);

    bool answered() const { return *m_answered; }
    // Runs the events until the answer has been given; false once the limit passes.
    bool wait(int limitMs = 10'000) const;

private:
    std::shared_ptr<bool> m_answered = std::make_shared<bool>(false);
};

} // namespace pellora::test
