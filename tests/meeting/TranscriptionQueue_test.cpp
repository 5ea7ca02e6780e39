// The serial chunk queue: order, failures as empty texts, and a reset that lets new chunks go
// first without ever putting two chunks into the recogniser at once.
#include "meeting/TranscriptionQueue.h"
#include "speech/SpeechRecognizer.h"
#include "support/EventLoop.h"
#include "support/FakeRecognizerBackend.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::loadFakeRecognizer;
using test::RecognizerScript;

// Drives the queue with a scripted recogniser whose gate can hold a call, so that chunks can be
// lined up behind a running one before anything finishes. Chunk lengths serve as labels: the
// script records the sample count of each call, which shows the order in which chunks reached the
// recogniser. Results are read through this helper, which keeps the event loop turning until the
// future finishes.
QString textOf(QFuture<QString> future)
{
    // QFuture::result() blocks on an unfinished future, so after a timeout the placeholder is
    // returned and the test fails instead of hanging.
    EXPECT_TRUE(test::processEventsUntil([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : QStringLiteral("<unfinished>");
}

class TranscriptionQueueTest : public ::testing::Test {
protected:
    // Must stay above the engine, whose initialiser uses it: members are built in the order they
    // are declared.
    std::shared_ptr<RecognizerScript> script = std::make_shared<RecognizerScript>();
    std::shared_ptr<SpeechRecognizer> engine = loadFakeRecognizer(script);
    TranscriptionQueue queue;
};

TEST_F(TranscriptionQueueTest, ChunksComeBackInTheOrderEnqueued)
{
    script->texts = {QStringLiteral("a long first chunk"), QStringLiteral("second"), QStringLiteral("3")};
    script->closeGate();
    QFuture<QString> first = queue.enqueue(std::vector<float>(48000), engine);
    QFuture<QString> second = queue.enqueue(std::vector<float>(16000), engine);
    QFuture<QString> third = queue.enqueue(std::vector<float>(8000), engine);
    // With the first call held, the other two chunks are surely still queued when the gate opens.
    ASSERT_TRUE(script->waitForHeld(1));
    script->openGate();
    EXPECT_EQ(textOf(first), QStringLiteral("a long first chunk"));
    EXPECT_EQ(textOf(second), QStringLiteral("second"));
    EXPECT_EQ(textOf(third), QStringLiteral("3"));
    EXPECT_TRUE(test::processEventsUntil([&] { return queue.running().isFinished(); }));
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->sampleCounts, (std::vector<size_t>{48000, 16000, 8000}));
    EXPECT_EQ(script->mostAtOnce.load(), 1);
}

TEST_F(TranscriptionQueueTest, AFailingChunkOrNoRecognizerGivesTheEmptyText)
{
    // Fails the first call alone. That call still counts, which is why the next chunk gets "text
    // 2" and not "text 1".
    script->failures = {true};
    EXPECT_EQ(textOf(queue.enqueue(std::vector<float>(100), engine)), QString());
    EXPECT_EQ(textOf(queue.enqueue(std::vector<float>(100), engine)), QStringLiteral("text 2"));
    EXPECT_EQ(textOf(queue.enqueue(std::vector<float>(100), nullptr)), QString());
}

TEST_F(TranscriptionQueueTest, AfterAResetNewChunksGoFirstButNeverAlongsideARunningOne)
{
    script->closeGate();
    QFuture<QString> running = queue.enqueue(std::vector<float>(1), engine);
    QFuture<QString> waitingBefore = queue.enqueue(std::vector<float>(2), engine);
    ASSERT_TRUE(script->waitForHeld(1));
    queue.reset();
    // The first chunk is still held here, so running() covers just what was enqueued after the
    // reset.
    EXPECT_TRUE(queue.running().isFinished()) << "nothing enqueued since the reset";
    QFuture<QString> afterReset = queue.enqueue(std::vector<float>(3), engine);
    script->openGate();

    // Default texts are numbered by call, so they give the running order: lengths 1, 3, 2 get
    // texts 1, 2, 3.
    EXPECT_EQ(textOf(running), QStringLiteral("text 1"));
    EXPECT_EQ(textOf(afterReset), QStringLiteral("text 2")) << "the new chunk ran before the older waiting one";
    EXPECT_EQ(textOf(waitingBefore), QStringLiteral("text 3")) << "and the older one still has its text";
    EXPECT_EQ(script->mostAtOnce.load(), 1);
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->sampleCounts, (std::vector<size_t>{1, 3, 2}));
}

TEST_F(TranscriptionQueueTest, RunningFinishesWithTheLastChunk)
{
    script->closeGate();
    QFuture<QString> only = queue.enqueue(std::vector<float>(1), engine);
    QFuture<void> running = queue.running();
    ASSERT_TRUE(script->waitForHeld(1));
    EXPECT_FALSE(running.isFinished());
    script->openGate();
    EXPECT_TRUE(test::processEventsUntil([&] { return running.isFinished(); }));
    // Checked without waiting: once running() has finished, the last chunk's own future must
    // already be finished too.
    EXPECT_TRUE(only.isFinished());
}

} // namespace
} // namespace pellora
