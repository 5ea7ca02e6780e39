/*
 * Checks that pieces written on a worker thread are delivered in order by the event loop, even
 * after the test has let go of the stream.
 */
#include "chat/ChatAnswerStream.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <thread>

namespace pellora {
namespace {

TEST(ChatAnswerStream, PiecesFromAnotherThreadArriveInOrderThroughTheEventLoop)
{
    auto stream = ChatAnswerStream::make();
    QStringList received;
    bool ended = false;
    // Connected without a context object, these lambdas run on whichever thread emits, so a signal
    // sent straight from yield() would fill the list before the loop runs.
    QObject::connect(stream.get(), &ChatAnswerStream::pieceArrived, [&](const QString& piece) { received.append(piece); });
    QObject::connect(stream.get(), &ChatAnswerStream::finished, [&] { ended = true; });

    QPointer<ChatAnswerStream> watched = stream.get();
    std::thread writer([writerStream = stream]() mutable {
        for (int i = 0; i < 200; ++i)
            writerStream->yield(QString::number(i));
        writerStream->finish();
        writerStream->yield("late");
        writerStream->finish();
        writerStream.reset(); // the writer may hold the last reference but one
    });
    writer.join();
    EXPECT_TRUE(received.isEmpty()) << "nothing is delivered from inside the writer's calls";
    EXPECT_FALSE(stream->isFinished());

    // Lets go while the deliveries are still waiting, so the stream must last until its end has
    // arrived.
    stream.reset();
    ASSERT_TRUE(test::processEventsUntil([&] { return ended; })) << "the end was never delivered";
    ASSERT_EQ(received.size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(received[i], QString::number(i));
    // Runs pending deleteLater() deletions now, so the next check needs no further loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "released on its own thread once nobody holds it";
}

} // namespace
} // namespace pellora
