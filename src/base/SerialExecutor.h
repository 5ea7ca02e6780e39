#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace pellora {

// One worker thread that runs jobs one after another in the order they were posted. Work that
// must never run concurrently with itself (every call into one model engine, one recogniser
// context) goes through one executor.
//
// Shutdown is deterministic: once shutdown() returns (called from any thread but the worker),
// the worker has stopped and no job runs any more. The job running at that moment always
// finishes; queued jobs either all run (finishQueued) or are dropped (dropQueued), in which case
// their futures report std::future_errc::broken_promise. From the moment shutdown starts, new
// jobs are refused, also when posted from inside a job, so a job that keeps re-posting itself
// cannot hold shutdown off forever.
class SerialExecutor {
public:
    enum class Mode { finishQueued, dropQueued };

    SerialExecutor();
    // Shuts down with Mode::finishQueued.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues a job whose result nobody waits for. Returns false when the executor is shutting
    // down or shut down (the job is then destroyed without running). An exception escaping the
    // job is logged and swallowed so that the jobs behind it still run.
    bool post(std::function<void()> job);

    // Queues a job and returns the future of its result; an exception thrown by the job is
    // carried into the future. After shutdown the future holds broken_promise at once.
    template <typename F>
    auto submit(F&& job) -> std::future<std::invoke_result_t<std::decay_t<F>&>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(job));
        std::future<Result> result = task->get_future();
        // When the executor refuses or drops the wrapper, the last owner of the task goes away
        // with it and the future reports broken_promise.
        enqueue([task] { (*task)(); });
        return result;
    }

    // Stops the worker (see the class comment). Called again, it only applies a stricter mode
    // to what is still queued. Called from inside a job it cannot wait for the worker: it stops
    // taking new jobs, applies the mode and returns; the worker exits after the current job.
    void shutdown(Mode mode = Mode::finishQueued);

    // True when the calling thread is this executor's worker.
    bool isCurrentThread() const;

private:
    struct State;
    bool enqueue(std::function<void()> job);

    std::shared_ptr<State> m_state;
};

} // namespace pellora
