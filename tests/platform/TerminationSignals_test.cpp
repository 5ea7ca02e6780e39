#include "platform/TerminationSignals.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QThread>

#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pellora {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void (*handlerOf(int signalNumber))(int)
{
    struct sigaction now {};
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler;
}

// Starts every case from the default actions and puts them back afterwards, whatever the test
// runner had set (a runner started under nohup ignores SIGHUP).
class TerminationSignalsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const int signalNumber : kSignals)
            ::signal(signalNumber, SIG_DFL);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(TerminationSignalsTest, EachSignalReachesTheHandlerOnceOnTheGuiThread)
{
    for (const int signalNumber : kSignals) {
        SCOPED_TRACE(signalNumber);
        std::vector<int> seen;
        QThread* thread = nullptr;
        TerminationSignals termination([&](int received) {
            seen.push_back(received);
            thread = QThread::currentThread();
        });
        ASSERT_TRUE(termination.isInstalled());

        // Sent to the process from another thread, as a session manager's would arrive.
        std::thread([signalNumber] { ::kill(::getpid(), signalNumber); }).join();
        ASSERT_TRUE(test::processEventsUntil([&] { return !seen.empty(); }));

        EXPECT_EQ(seen, std::vector<int>{signalNumber});
        EXPECT_EQ(thread, QThread::currentThread());
        // A second signal ends a quit that hangs: the old action is back.
        for (const int other : kSignals)
            EXPECT_EQ(handlerOf(other), SIG_DFL) << other;
    }
}

extern "C" void customHandler(int) { }

TEST_F(TerminationSignalsTest, AnIgnoredSignalStaysIgnoredAndEarlierActionsComeBack)
{
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTERM, customHandler);
    {
        TerminationSignals termination([](int) { });
        ASSERT_TRUE(termination.isInstalled());
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
        EXPECT_NE(handlerOf(SIGTERM), customHandler);
        EXPECT_NE(handlerOf(SIGINT), SIG_DFL);
        // One at a time: a second instance leaves the first one's handlers alone.
        const TerminationSignals second([](int) { });
        EXPECT_FALSE(second.isInstalled());
    }
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGTERM), customHandler);
    EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
}

} // namespace
} // namespace pellora
