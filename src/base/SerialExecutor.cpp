#include "base/SerialExecutor.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace pellora {

// Shared by the executor and its worker thread, so that the worker can outlive the executor
// object when the executor is destroyed from inside one of its own jobs.
// Shared by the owner's threads and the worker (which keeps it alive after a detach).
// `mutex` guards `queue` and `accepting` and is what `wake` waits with; `joinMutex` guards joining
// or detaching `thread`; `workerId` is written once in the constructor, before any job can run.
struct SerialExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool accepting = true;

    std::mutex joinMutex;
    std::thread thread;
    std::thread::id workerId;

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty() || !accepting; });
                if (queue.empty())
                    return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            try {
                job();
            } catch (const std::exception& error) {
                qWarning("SerialExecutor: a job failed: %s", error.what());
            } catch (...) {
                qWarning("SerialExecutor: a job failed with an unknown exception");
            }
            // Destroyed here, outside the lock: a job's captures may post again when they go.
            job = nullptr;
        }
    }
};

SerialExecutor::SerialExecutor()
    : m_state(std::make_shared<State>())
{
    m_state->thread = std::thread([state = m_state] { state->run(); });
    m_state->workerId = m_state->thread.get_id();
}

SerialExecutor::~SerialExecutor()
{
    shutdown(Mode::finishQueued);
    if (isCurrentThread()) {
        // Destroyed by one of its own jobs: the worker cannot join itself. It keeps the shared
        // state alive and exits once the queue is drained.
        std::lock_guard joinLock(m_state->joinMutex);
        if (m_state->thread.joinable())
            m_state->thread.detach();
    }
}

bool SerialExecutor::post(std::function<void()> job)
{
    if (!job)
        return false;
    return enqueue(std::move(job));
}

bool SerialExecutor::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->accepting)
            return false; // `job` is destroyed on return, outside the lock.
        m_state->queue.push_back(std::move(job));
    }
    m_state->wake.notify_one();
    return true;
}

void SerialExecutor::shutdown(Mode mode)
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->accepting = false;
        if (mode == Mode::dropQueued)
            dropped.swap(m_state->queue);
    }
    m_state->wake.notify_all();
    // Dropping the jobs breaks their promises; done outside the lock for the same reason as in run().
    dropped.clear();

    if (isCurrentThread())
        return;
    std::lock_guard joinLock(m_state->joinMutex);
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool SerialExecutor::isCurrentThread() const
{
    return std::this_thread::get_id() == m_state->workerId;
}

} // namespace pellora
