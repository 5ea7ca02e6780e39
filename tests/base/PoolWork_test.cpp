/*
 * Checks what becomes of a future from runOnPool when its job throws, and when the pool drops the
 * job before it starts. Both end finished and cancelled without a result, but only the first
 * rethrows.
 */
#include "base/PoolWork.h"

#include "support/Deadline.h"
#include "support/Gate.h"

#include <QException>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using pellora::runOnPool;
using pellora::test::await;
using pellora::test::Gate;
using pellora::test::pollUntil;

namespace {

class ModelMissing : public QException {
public:
    // Qt stores a clone and rethrows it through raise. Both are overridden so that the exception
    // arrives as ModelMissing and not as its base.
    void raise() const override { throw *this; }
    ModelMissing* clone() const override { return new ModelMissing(*this); }
};

} // namespace

TEST(PoolWork, ThrowingJobsFailTheirFuturesWithWhatTheyThrewAndThePoolGoesOn)
{
    QThreadPool pool;
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto plain = runOnPool(pool, []() -> int { throw std::runtime_error("disk full"); });
    auto qt = runOnPool(pool, []() -> std::string { throw ModelMissing(); });

    try {
        await(plain);
        ADD_FAILURE() << "the job's exception was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_THROW(await(qt), ModelMissing);
    // Converted to QFuture<void> so that futures of different types fit one list.
    for (const QFuture<void>& failed : {QFuture<void>(plain), QFuture<void>(qt)}) {
        EXPECT_TRUE(failed.isFinished());
        EXPECT_TRUE(failed.isCanceled());
    }
    EXPECT_EQ(plain.resultCount(), 0);

    // The pool's threads outlived the throws.
    EXPECT_EQ(await(runOnPool(pool, [] { return 42; })), 42);
}

TEST(PoolWork, AJobThePoolDropsLeavesItsFutureCancelledWithoutAnException)
{
    QThreadPool pool;
    // With a single thread, the job at the gate keeps the second one queued.
    pool.setMaxThreadCount(1);
    Gate gate;
    auto running = runOnPool(pool, [&gate] { return gate.wait(); });
    // The first job must be running before clear, which drops only jobs not yet started.
    ASSERT_TRUE(gate.waitForArrival());
    auto queued = runOnPool(pool, [] { return 7; });
    // Cleared before the gate opens, or the freed thread could take the queued job.
    pool.clear();
    gate.open();

    EXPECT_TRUE(await(running));
    ASSERT_TRUE(pollUntil([&] { return queued.isFinished(); }));
    EXPECT_TRUE(queued.isCanceled());
    EXPECT_EQ(queued.resultCount(), 0);
    EXPECT_NO_THROW(queued.waitForFinished());
}
