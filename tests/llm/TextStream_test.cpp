#include "llm/TextStream.h"
#include "llm/Utf8Accumulator.h"
#include "support/Deadline.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace pellora {
namespace {

TEST(TextStream, deliversInOrderAcrossThreadsAndAlwaysEnds)
{
    auto [stream, writer] = makeTextStream();
    std::thread producer([w = std::move(writer)]() mutable {
        for (int i = 0; i < 1000; ++i)
            w.yield(QString::number(i % 10));
        // The writer goes away unfinished: its destructor finishes the stream.
    });
    QString expected;
    for (int i = 0; i < 1000; ++i)
        expected += QString::number(i % 10);
    EXPECT_EQ(test::within([&stream] { return stream.readAll(); }), expected);
    producer.join();
    EXPECT_TRUE(stream.isFinished());
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(TextStream, piecesAfterTheFinishOrWithoutAReaderAreDiscarded)
{
    auto [stream, writer] = makeTextStream();
    writer.yield("a");
    writer.finish();
    writer.finish();
    writer.yield("b");
    EXPECT_EQ(stream.readAll(), "a");

    auto pair = makeTextStream();
    { TextStream gone = std::move(pair.first); }
    pair.second.yield("nobody reads this"); // must neither block nor keep growing
    pair.second.finish();
}

TEST(TextStream, batchesKeepEveryPieceInOrderAndEndTheStream)
{
    // Pieces already waiting come as one batch; a batch never mixes in pieces out of order.
    auto [stream, writer] = makeTextStream();
    writer.yield("a");
    writer.yield("b");
    EXPECT_EQ(stream.nextBatch(), (std::vector<QString>{"a", "b"}));
    writer.yield("c");
    writer.finish();
    EXPECT_EQ(stream.nextBatch(), (std::vector<QString>{"c"}));
    EXPECT_TRUE(stream.nextBatch().empty());
    EXPECT_TRUE(stream.isFinished());

    // Across threads, at a pace, with a reader that alternates between single pieces and batches.
    auto [paced, pacedWriter] = makeTextStream();
    std::thread producer([w = std::move(pacedWriter)]() mutable {
        for (int i = 0; i < 2000; ++i) {
            w.yield(QString::number(i % 10));
            if (i % 100 == 0)
                std::this_thread::yield();
        }
    });
    QString expected;
    for (int i = 0; i < 2000; ++i)
        expected += QString::number(i % 10);
    const QString read = test::within([&paced] {
        QString text;
        for (int round = 0;; ++round) {
            if (round % 2 == 0) {
                const std::optional<QString> piece = paced.next();
                if (!piece)
                    break;
                text += *piece;
                continue;
            }
            const std::vector<QString> batch = paced.nextBatch(std::chrono::milliseconds(1));
            if (batch.empty())
                break;
            for (const QString& piece : batch)
                text += piece;
        }
        return text;
    }, "the paced stream's end");
    producer.join();
    EXPECT_EQ(read, expected);
}

TEST(TextStream, theFinishEndsAPacedWaitAndPiecesWaitingForThePaceComeWithIt)
{
    auto [stream, writer] = makeTextStream();
    const auto hourBatch = [&stream] { return stream.nextBatch(std::chrono::hours(1)); };
    writer.yield("first");
    EXPECT_EQ(test::within(hourBatch), (std::vector<QString>{"first"}));
    std::thread producer([w = std::move(writer)]() mutable {
        w.yield("late");
        // Within the hour's pace: only the finish may wake the reader, and it must.
        w.finish();
    });
    EXPECT_EQ(test::within(hourBatch), (std::vector<QString>{"late"}));
    EXPECT_TRUE(test::within(hourBatch).empty());
    producer.join();
}

TEST(TextStream, theFirstBatchComesAsSoonAsAPieceDoesWhateverThePace)
{
    // A pace longer than any machine has been up: paced from the clock's origin, the first
    // batch would wait for it.
    static constexpr auto decade = std::chrono::hours(24 * 365 * 10);
    auto [stream, writer] = makeTextStream();
    writer.yield("first");
    EXPECT_EQ(test::within([&stream] { return stream.nextBatch(decade); }, "the first batch"),
              (std::vector<QString>{"first"}));

    // Nothing waiting yet: the first batch is the first piece, as soon as it is written (the
    // writer goes on writing, so no finish wakes the reader).
    auto [later, laterWriter] = makeTextStream();
    test::Gate read;
    std::thread producer([&read, w = std::move(laterWriter)]() mutable {
        w.yield("soon");
        read.wait();
    });
    EXPECT_EQ(test::within([&later] { return later.nextBatch(decade); }, "the first batch"),
              (std::vector<QString>{"soon"}));
    read.open();
    producer.join();
}

TEST(Utf8Accumulator, keepsIncompleteCharactersAndDropsBytesThatCanNeverBeText)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces;
        QString text;
    };
    const std::vector<Case> cases = {
        {"ascii", {"ab", "c"}, "abc"},
        {"three-byte split", {"\xE2", "\x82", "\xAC"}, QString::fromUtf8("\u20AC")},
        {"four-byte split", {"x\xF0\x9F", "\x98\x80y"}, QString::fromUtf8("x\U0001F600y")},
        {"lone continuation byte", {"a\x80", "b"}, "ab"},
        {"overlong form", {"\xC0\x80z"}, "z"},
        {"encoded surrogate", {"\xED\xA0\x80z"}, "z"},
        {"beyond U+10FFFF", {"\xF5\x80\x80\x80z"}, "z"},
        {"lead byte cut off by another lead", {"\xE2\x82", "\xC3\xA9"}, QString::fromUtf8("\u00e9")},
        {"NUL removed", {QByteArray("a\0b", 3)}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Accumulator accumulator;
        QString text;
        for (const QByteArray& piece : c.pieces)
            text += accumulator.append(piece);
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    }
    Utf8Accumulator waiting;
    EXPECT_EQ(waiting.append("\xF0\x9F"), "");
    EXPECT_EQ(waiting.pendingBytes(), QByteArray("\xF0\x9F"));
    EXPECT_FALSE(Utf8Accumulator::isCompleteUtf8("\xF0\x9F"));
    EXPECT_TRUE(Utf8Accumulator::isCompleteUtf8("\xC3\xA9"));
}

} // namespace
} // namespace pellora
