#include "llm/TextStream.h"
#include "llm/Utf8Accumulator.h"

#include <gtest/gtest.h>

#include <thread>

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
    EXPECT_EQ(stream.readAll(), expected);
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
