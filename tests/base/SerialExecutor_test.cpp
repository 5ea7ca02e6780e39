#include "base/SerialExecutor.h"

#include "support/Deadline.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using pellora::SerialExecutor;
using pellora::test::await;
using pellora::test::Gate;

namespace {

template <typename T>
bool isBrokenPromise(std::future<T>& future)
{
    try {
        await(future);
    } catch (const std::future_error& error) {
        return error.code() == std::make_error_code(std::future_errc::broken_promise);
    }
    return false;
}

} // namespace

TEST(SerialExecutor, RunsJobsInPostingOrderOnOneThreadOtherThanTheCaller)
{
    SerialExecutor executor;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(executor.post([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    }
    executor.shutdown();

    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(SerialExecutor, SubmitCarriesResultsAndExceptionsIntoFutures)
{
    SerialExecutor executor;
    auto number = executor.submit([] { return 42; });
    auto text = executor.submit([] { return std::string("answer"); });
    auto nothing = executor.submit([] {});
    auto failure = executor.submit([]() -> int { throw std::runtime_error("model missing"); });
    auto moveOnly = executor.submit([] { return std::make_unique<int>(7); });

    EXPECT_EQ(await(number), 42);
    EXPECT_EQ(await(text), "answer");
    EXPECT_NO_THROW(await(nothing));
    try {
        await(failure);
        ADD_FAILURE() << "the job's exception was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "model missing");
    }
    EXPECT_EQ(*await(moveOnly), 7);
}

TEST(SerialExecutor, AThrowingPostedJobDoesNotStopTheJobsBehindIt)
{
    SerialExecutor executor;
    ASSERT_TRUE(executor.post([] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(executor.post([] { throw 3; }));
    auto after = executor.submit([] { return 1; });
    EXPECT_EQ(await(after), 1);
}

TEST(SerialExecutor, IsCurrentThreadOnlyOnTheWorker)
{
    SerialExecutor executor;
    EXPECT_FALSE(executor.isCurrentThread());
    EXPECT_TRUE(await(executor.submit([&] { return executor.isCurrentThread(); })));

    SerialExecutor other;
    EXPECT_FALSE(await(executor.submit([&] { return other.isCurrentThread(); })));
}

TEST(SerialExecutor, FinishQueuedRunsEverythingAlreadyQueuedThenRefuses)
{
    SerialExecutor executor;
    Gate gate;
    std::atomic<int> ran{0};
    ASSERT_TRUE(executor.post([&] { gate.wait(); ++ran; }));
    std::vector<std::future<int>> queued;
    for (int i = 0; i < 5; ++i)
        queued.push_back(executor.submit([&, i] { ++ran; return i; }));

    std::thread stopper([&] { executor.shutdown(SerialExecutor::Mode::finishQueued); });
    // Whatever the order of shutdown and opening, the queued jobs must all run.
    gate.open();
    stopper.join();

    EXPECT_EQ(ran.load(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(await(queued[static_cast<size_t>(i)]), i);

    EXPECT_FALSE(executor.post([&] { ++ran; }));
    auto refused = executor.submit([] { return 1; });
    EXPECT_TRUE(isBrokenPromise(refused));
    EXPECT_EQ(ran.load(), 6);
}

TEST(SerialExecutor, DropQueuedFinishesTheRunningJobAndBreaksQueuedPromises)
{
    SerialExecutor executor;
    std::promise<void> started;
    std::atomic<bool> runningJobFinished{false};
    std::atomic<int> queuedRan{0};
    auto running = executor.submit([&] {
        started.set_value();
        // Refusal shows that shutdown has begun, and it drops the queue in the same step; only
        // then does this job end. The probes accepted before that are dropped with the rest.
        runningJobFinished = pellora::test::pollUntil([&] { return !executor.post([] {}); });
        return 1;
    });
    await(started.get_future(), "the running job to start");
    std::vector<std::future<int>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(executor.submit([&] { ++queuedRan; return 2; }));

    executor.shutdown(SerialExecutor::Mode::dropQueued);

    EXPECT_TRUE(runningJobFinished.load());
    EXPECT_EQ(await(running), 1);
    EXPECT_EQ(queuedRan.load(), 0);
    for (auto& future : queued)
        EXPECT_TRUE(isBrokenPromise(future));
}

TEST(SerialExecutor, ShutdownTwiceAndAfterStopIsHarmless)
{
    SerialExecutor executor;
    EXPECT_EQ(await(executor.submit([] { return 5; })), 5);
    executor.shutdown(SerialExecutor::Mode::dropQueued);
    executor.shutdown(SerialExecutor::Mode::finishQueued);
    EXPECT_FALSE(executor.post([] {}));
}

TEST(SerialExecutor, JobsMayPostMoreJobsWhichRunAfterThem)
{
    SerialExecutor executor;
    std::vector<std::string> order;
    auto done = executor.submit([&] {
        order.push_back("outer start");
        executor.post([&] { order.push_back("inner"); });
        // Waiting for the inner job here would deadlock a serial queue; it runs afterwards.
        order.push_back("outer end");
    });
    await(done);
    executor.shutdown();
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "outer end", "inner"}));
}

TEST(SerialExecutor, ShutdownFromInsideAJobDoesNotDeadlockAndFinishesTheQueue)
{
    SerialExecutor executor;
    Gate gate;
    std::atomic<bool> laterRan{false};
    std::atomic<bool> postedFromInsideAccepted{true};
    auto stopper = executor.submit([&] {
        gate.wait();
        executor.shutdown(SerialExecutor::Mode::finishQueued);
        postedFromInsideAccepted = executor.post([] {});
    });
    ASSERT_TRUE(executor.post([&] { laterRan = true; }));
    gate.open();
    await(stopper);
    executor.shutdown();

    EXPECT_FALSE(postedFromInsideAccepted.load());
    EXPECT_TRUE(laterRan.load());
    EXPECT_FALSE(executor.post([] {}));
}

TEST(SerialExecutor, DestructionWithQueuedJobsRunsThemAll)
{
    std::atomic<int> ran{0};
    std::future<int> last;
    Gate gate;
    {
        SerialExecutor executor;
        executor.post([&] { gate.wait(); });
        for (int i = 0; i < 10; ++i)
            executor.post([&] { ++ran; });
        last = executor.submit([] { return 9; });
        gate.open();
    }
    EXPECT_EQ(ran.load(), 10);
    EXPECT_EQ(await(last), 9);
}

TEST(SerialExecutor, DestroyedByItsOwnJobLetsTheWorkerFinishSafely)
{
    auto executor = std::make_shared<SerialExecutor>();
    SerialExecutor* raw = executor.get();
    Gate gate;
    auto after = std::make_shared<std::promise<void>>();
    auto afterDone = after->get_future();
    raw->post([&gate, owned = executor]() mutable {
        gate.wait();
        // Dropping the last owner here runs the destructor on the worker thread.
        owned.reset();
    });
    // Queued before the destructor runs, so it still runs (finishQueued).
    raw->post([after] { after->set_value(); });
    executor.reset();
    gate.open();
    EXPECT_EQ(afterDone.wait_for(pellora::test::waitLimit), std::future_status::ready);
}
