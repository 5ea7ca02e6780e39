#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace pellora {

// The one-shot wait behind a pane's autosave. A new start replaces the pending wait, so the
// callback runs once, that long after the last start. Tests give a timer they advance by hand.
class AutosaveTimer {
public:
    virtual ~AutosaveTimer() = default;
    virtual void start(int milliseconds, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
    // A monotonic clock in milliseconds, the one the waits run on (tests turn it by hand).
    virtual qint64 elapsedMilliseconds() const = 0;
};

// A precise single-shot QTimer on the calling thread's event loop.
std::unique_ptr<AutosaveTimer> makeEventLoopAutosaveTimer();

} // namespace pellora
