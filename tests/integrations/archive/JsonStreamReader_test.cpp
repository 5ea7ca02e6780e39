/*
 * Checks a pull reader for JSON in two ways: against nlohmann::json as the judge of thousands of
 * generated and damaged documents, and against tables of hand-written cases with fixed answers.
 * Source feeds the reader from memory, and smallBuffer() gives it 16 bytes at a time so that
 * longer tokens are cut at read boundaries. Calls follow the document's own order: a value is read
 * or skipped before the next one is asked for. A number or Base64 text of the wrong form comes
 * back empty and reading goes on, while a too long, too deep, cancelled or unreadable input shows
 * in failure().
 */
#include "integrations/JsonStreamReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QRandomGenerator>

#include <atomic>
#include <limits>

namespace pellora {
namespace {

using Failure = JsonStreamReader::Failure;
using Kind = JsonStreamReader::Kind;

// A reader over bytes held in memory; the smallest buffer makes every value straddle reads.
class Source {
public:
    explicit Source(const QByteArray& bytes, JsonStreamReader::Options options = {})
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        // The reader is built last, once the buffer has its data and is open. It is held in an
        // optional for this reason: as a plain member it would have to be built before the
        // constructor body runs.
        m_reader.emplace(m_buffer, std::move(options));
    }
    JsonStreamReader& reader() { return *m_reader; }

private:
    // The buffer is declared before the reader that works on it, so it is destroyed after the
    // reader.
    QBuffer m_buffer;
    std::optional<JsonStreamReader> m_reader;
};

JsonStreamReader::Options smallBuffer(int depth = 64)
{
    JsonStreamReader::Options options;
    options.bufferBytes = 16;
    options.maximumDepth = depth;
    return options;
}

// Reads a whole document the way a caller that keeps nothing does.
bool acceptsWhole(const QByteArray& bytes, JsonStreamReader::Options options)
{
    Source source(bytes, std::move(options));
    // Both halves are needed. skipValue() checks one value and stops behind it, so for "{} {}" it
    // succeeds on the first object and atEnd() is what refuses the rest.
    return source.reader().skipValue() && source.reader().atEnd();
}

// Random documents: every kind of value, escapes, multi-byte characters, number forms and
// white space, to depth 6.
class DocumentMaker {
public:
    // The same seed gives the same sequence of documents, so a failing input comes up again on the
    // next run.
    explicit DocumentMaker(quint32 seed)
        : m_random(seed)
    {
    }

    QByteArray document()
    {
        QByteArray out;
        space(out);
        value(out, 0);
        space(out);
        return out;
    }

private:
    void space(QByteArray& out)
    {
        static const char* const spaces[] = { "", "", " ", "\n", "\t", "\r\n  " };
        out += spaces[m_random.bounded(6)];
    }

    void string(QByteArray& out)
    {
        static const char* const pieces[] = { "a", "Z9", " ", "\\\"", "\\\\", "\\/", "\\b\\f\\n\\r\\t", "\\u0041",
                                              "\\u00e9", "\\u0000", "\\ud83d\\ude00", "\\uFFFF", "\xC3\xA9",
                                              "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\x7F", "bodyText" };
        out += '"';
        const int count = m_random.bounded(6);
        for (int i = 0; i < count; ++i)
            out += pieces[m_random.bounded(int(std::size(pieces)))];
        out += '"';
    }

    void value(QByteArray& out, int depth)
    {
        static const char* const scalars[] = { "0", "-0", "12", "-7.25", "1e9", "2E-3", "6.02e+23", "9223372036854775808",
                                               "true", "false", "null" };
        // Choices 0 and 1 are a scalar and a string, 2 and 3 an object and an array. At depth 6
        // the draw is limited to the first two, which ends the recursion: containers occur at
        // depths 0 to 5, so nesting stays far below the 64 levels smallBuffer() allows.
        const int choice = m_random.bounded(depth >= 6 ? 2 : 4);
        if (choice == 0) {
            out += scalars[m_random.bounded(int(std::size(scalars)))];
        } else if (choice == 1) {
            string(out);
        } else {
            const bool object = choice == 2;
            out += object ? '{' : '[';
            const int count = m_random.bounded(4);
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    out += ',';
                space(out);
                if (object) {
                    // Keys are drawn like other strings, so one object can hold the same key
                    // twice. Both parsers have to accept that.
                    string(out);
                    space(out);
                    out += ':';
                    space(out);
                }
                value(out, depth + 1);
                space(out);
            }
            out += object ? '}' : ']';
        }
    }

    QRandomGenerator m_random;
};

// A byte changed, dropped, doubled or put in, or the end cut off.
QByteArray mutated(QByteArray document, QRandomGenerator& random)
{
    // These bytes carry meaning in JSON or UTF-8: structure, number and escape characters, a
    // control character (0x1F), continuation bytes (0x80, 0xBF) and lead bytes, among them 0xC0,
    // 0xF5 and 0xFF, which occur in no valid UTF-8.
    static const char interesting[] = { '"', '\\', ',', ':', '{', '}', '[', ']', '0', '1', '-', '+', '.', 'e', 'u', 'D',
                                        ' ', 'n', char(0x1F), char(0x80), char(0xBF), char(0xC0), char(0xC3),
                                        char(0xE0), char(0xED), char(0xF0), char(0xF4), char(0xF5), char(0xFF) };
    // An empty document has no position to draw. It can arrive here on a second round, after the
    // first one truncated at position 0.
    if (document.isEmpty())
        return document;
    const qsizetype at = random.bounded(int(document.size()));
    const char byte = interesting[random.bounded(int(sizeof interesting))];
    switch (random.bounded(5)) {
    case 0: document[at] = byte; break;
    case 1: document.remove(at, 1); break;
    case 2: document.insert(at, byte); break;
    // Puts a copy of up to three bytes in front of themselves: "true" at position 1 becomes
    // "truerue".
    case 3: document.insert(at, document.mid(at, 3)); break;
    default: document.truncate(at); break;
    }
    return document;
}

// Whether a whole-document parser takes the input as JSON; none for a number beyond a double's
// range, which JSON allows but that parser refuses (the reader reads it as a number it does not
// keep).
std::optional<bool> yardstick(const QByteArray& input)
{
    try {
        const auto parsed = nlohmann::json::parse(input.toStdString());
        (void)parsed;
        // A number too large for a double has to be caught before the general case, because
        // out_of_range derives from exception and would otherwise be counted as a refusal.
        return true;
    } catch (const nlohmann::json::out_of_range&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

TEST(JsonStreamReader, AgreesWithAWholeDocumentParserOnWhatIsJson)
{
    DocumentMaker maker(2025);
    QRandomGenerator random(7);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray document = maker.document();
        // A braced list is evaluated from left to right, so the draws from `random` happen in a
        // fixed order and the damaged inputs are the same on each run.
        for (const QByteArray& input : { document, mutated(document, random), mutated(mutated(document, random), random) }) {
            const std::optional<bool> judged = yardstick(input);
            if (!judged)
                continue;
            const bool expected = *judged;
            // Each input is read twice, once in 16-byte pieces and once with the default options,
            // so a mistake at a read boundary shows up as a difference between the two.
            ASSERT_EQ(acceptsWhole(input, smallBuffer()), expected) << input.toStdString();
            ASSERT_EQ(acceptsWhole(input, {}), expected) << input.toStdString();
            ++(expected ? accepted : refused);
        }
    }
    // Both sides are well represented, so the agreement means something.
    EXPECT_GT(accepted, 3000);
    EXPECT_GT(refused, 2000);
}

TEST(JsonStreamReader, RefusesWhatJsonDoesNotAllow)
{
    const struct {
        const char* name;
        QByteArray input;
        bool json;
    } cases[] = {
        { "empty", "", false },
        { "only white space", " \n\t", false },
        { "a byte-order mark before a value", "\xEF\xBB\xBF{}", true },
        { "a second value after the first", "{} {}", false },
        { "a trailing comma in an array", "[1,]", false },
        { "a trailing comma in an object", R"({"a":1,})", false },
        { "a key that is no string", "{1:2}", false },
        { "a leading zero", "01", false },
        { "a bare minus", "-", false },
        { "a fraction without digits", "1.", false },
        { "an exponent without digits", "1e+", false },
        { "a raw line break in a string", "\"a\nb\"", false },
        { "an unknown escape", R"("\x")", false },
        { "a short unicode escape", R"("\u12")", false },
        { "a lone low surrogate", R"("\udc00")", false },
        { "a high surrogate without its pair", R"("\ud800x")", false },
        { "a high surrogate followed by another", R"("\ud800\ud800")", false },
        { "a surrogate pair", R"("\ud83d\ude00")", true },
        { "an escaped zero", R"("\u0000")", true },
        { "an overlong slash", "\"\xC0\xAF\"", false },
        { "an overlong three-byte form", "\"\xE0\x80\xAF\"", false },
        { "an encoded surrogate", "\"\xED\xA0\x80\"", false },
        { "past U+10FFFF", "\"\xF4\x90\x80\x80\"", false },
        { "a lone continuation byte", "\"\x80\"", false },
        { "a cut character at the end", "\"\xE2\x82\"", false },
        { "the largest character", "\"\xF4\x8F\xBF\xBF\"", true },
        { "a misspelt literal", "nul", false },
        { "a literal with more letters", "truex", false },
        { "an unclosed object", R"({"a":[1,2])", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptsWhole(c.input, smallBuffer()), c.json) << c.name;
        // The judge is held to the same table, so a wrong expectation here fails even if the
        // reader happens to share it.
        EXPECT_EQ(nlohmann::json::accept(c.input.toStdString()), c.json) << c.name << " (the yardstick)";
    }
}

TEST(JsonStreamReader, WalksTheMembersAndTakesTheValuesAskedFor)
{
    // The first key is spelt with an escape and must come out as "body", so keys are decoded
    // before they are compared. The skipped member nests containers and escapes that the walk must
    // pass over without losing its place, and the last key is 100 bytes long, several times the
    // buffer.
    const QByteArray document = R"( {"b\u006fdy" : "Caf\u00e9 \"ok\"\n\u20ac \ud83d\ude00",
        "skipped": {"deep": [[[1, 2.5e3, {"x": null}]]], "s": "\\\/"}, "n": -9223372036854775808,
        "flag": false, "data": "QUJD\/w==", ")" + QByteArray(100, 'k') + R"(": 1 })";
    Source source(document, smallBuffer());
    JsonStreamReader& reader = source.reader();
    ASSERT_EQ(reader.peek(), Kind::object);
    ASSERT_TRUE(reader.beginObject());
    QByteArray key;
    std::vector<QByteArray> keys;
    // Each branch consumes the member's value, by reading or by skipping, before nextMember() is
    // called again. peek() doesn't count as that: the text is still there to be read after it.
    while (reader.nextMember(&key)) {
        keys.push_back(key);
        if (key == "body") {
            ASSERT_EQ(reader.peek(), Kind::string);
            EXPECT_EQ(reader.readText(1000), QString::fromUtf8("Café \"ok\"\n€ \xF0\x9F\x98\x80"));
        } else if (key == "n") {
            EXPECT_EQ(reader.readInteger(), std::numeric_limits<qint64>::min());
        } else if (key == "flag") {
            EXPECT_EQ(reader.readBoolean(), false);
        } else if (key == "data") {
            // Starts as true so that the test also proves that a good value resets the flag.
            // "QUJD" gives ABC, and "/w==", whose slash is escaped in the document, gives the byte
            // 0xFF.
            bool invalid = true;
            EXPECT_EQ(reader.readBase64(100, &invalid), QByteArray("ABC\xFF"));
            EXPECT_FALSE(invalid);
        } else {
            ASSERT_TRUE(reader.skipValue()) << key.toStdString();
        }
    }
    // The loop ends on the first false from nextMember(), so this shows that the object was
    // finished and not broken off by an error.
    EXPECT_EQ(reader.failure(), Failure::none);
    EXPECT_TRUE(reader.atEnd());
    // A key is compared, never kept whole.
    EXPECT_EQ(keys, (std::vector<QByteArray> { "body", "skipped", "n", "flag", "data",
                                               QByteArray(JsonStreamReader::maximumKeyBytes, 'k') }));
}

TEST(JsonStreamReader, WholeNumbersInRange)
{
    // The limits sit one apart: 9223372036854775807 fits and one more doesn't, while the same
    // digits with a minus are the lowest qint64. 184467440737095516160 is ten times 2^64 and would
    // wrap round to 0 in unchecked 64-bit arithmetic. A fraction or an exponent is refused even
    // where the value is whole, as in 2.0.
    const struct {
        const char* input;
        std::optional<qint64> value;
    } cases[] = {
        { "0", 0 },
        { "-0", 0 },
        { "-1", -1 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "9223372036854775808", std::nullopt },
        { "-9223372036854775809", std::nullopt },
        { "184467440737095516160", std::nullopt },
        { "2.0", std::nullopt },
        { "2e2", std::nullopt },
    };
    for (const auto& c : cases) {
        Source source(c.input, smallBuffer());
        EXPECT_EQ(source.reader().readInteger(), c.value) << c.input;
        EXPECT_TRUE(source.reader().atEnd()) << c.input << ": the number is consumed either way";
    }
}

TEST(JsonStreamReader, Base64IsStrictAndDecodedAsItStreams)
{
    // The refused texts cover a lone character (six bits make no byte), padding that is short,
    // misplaced or followed by more data, and foreign characters. White space counts as foreign,
    // also when it arrives as the JSON escape \n.
    const struct {
        const char* text;
        std::optional<QByteArray> bytes; // none: invalid
    } cases[] = {
        { "", QByteArray() },
        { "QQ==", QByteArray("A") },
        { "QUI=", QByteArray("AB") },
        { "QUJD", QByteArray("ABC") },
        { "QUJD\\/w==", QByteArray("ABC\xFF") },
        { "Q", std::nullopt },
        { "QQ=", std::nullopt },
        { "QQ=A", std::nullopt },
        { "Q===", std::nullopt },
        { "====", std::nullopt },
        { "QQ==QQ==", std::nullopt },
        { "QUJD!", std::nullopt },
        { "QU JD", std::nullopt },
        { "QUJD\\n", std::nullopt },
    };
    for (const auto& c : cases) {
        // A number follows the string, so the readInteger() below can show where the reader stands
        // after a good or a bad text.
        Source source('"' + QByteArray(c.text) + "\" 1", smallBuffer());
        bool invalid = false;
        EXPECT_EQ(source.reader().readBase64(1000, &invalid), c.bytes) << c.text;
        EXPECT_EQ(invalid, !c.bytes.has_value()) << c.text;
        EXPECT_EQ(source.reader().failure(), Failure::none) << c.text << ": bad Base64 is the caller's to name";
        EXPECT_EQ(source.reader().readInteger(), 1) << c.text << ": the string is consumed either way";
    }
}

TEST(JsonStreamReader, ValuesLongerThanAllowedStopTheReading)
{
    // The limit counts decoded UTF-8 bytes: four for the x's and two for é. It counts neither the
    // ten characters between the quotes in the document nor the five UTF-16 units of the result,
    // so 6 is enough and 5 is not.
    const QByteArray text = "\"" + QByteArray(4, 'x') + "\\u00e9\""; // 6 bytes in UTF-8
    {
        Source source(text, smallBuffer());
        EXPECT_EQ(source.reader().readText(6), QStringLiteral("xxxxé"));
    }
    {
        Source source(text, smallBuffer());
        EXPECT_FALSE(source.reader().readText(5).has_value());
        EXPECT_EQ(source.reader().failure(), Failure::tooLong);
    }
    {
        // The eight characters decode to the six bytes of ABCDEF, one more than is allowed here.
        // The text itself is good Base64, so this is a failure of the reading and not a case for
        // the `invalid` flag.
        Source source("\"QUJDREVG\"", smallBuffer());
        bool invalid = false;
        EXPECT_FALSE(source.reader().readBase64(5, &invalid).has_value());
        EXPECT_EQ(source.reader().failure(), Failure::tooLong);
    }
}

TEST(JsonStreamReader, NestingIsBounded)
{
    // nested(2) is "[[]]". Eight levels under a limit of eight pass and nine don't, so the limit
    // itself is still allowed.
    const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    {
        Source source(nested(8), smallBuffer(8));
        EXPECT_TRUE(source.reader().skipValue());
    }
    Source source(nested(9), smallBuffer(8));
    EXPECT_FALSE(source.reader().skipValue());
    EXPECT_EQ(source.reader().failure(), Failure::tooDeep);
}

// A device whose reads fail, as a file on a failing disk does.
class FailingDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override
    {
        // The text is set before -1 is returned, so it is in place when the reader learns of the
        // error and asks for the reason.
        setErrorString(QStringLiteral("Input/output error"));
        return -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST(JsonStreamReader, StopsWhenToldAndSaysWhyItCouldNotRead)
{
    // The array holds one number of 4096 digits, so the stop has to take effect in the middle of a
    // token and not just between values.
    const QByteArray document = "[" + QByteArray(4096, '1') + "]";
    std::atomic<bool> stop { false };
    std::vector<qint64> reads;
    JsonStreamReader::Options options = smallBuffer();
    options.stop = &stop;
    // Runs after each read with the running total. With 16-byte reads the fourth call reports 64
    // and sets the flag, which the reader must notice before a fifth read. `stop` and `reads` are
    // declared before the Source, so they outlive the reader that refers to them.
    options.progress = [&](qint64 bytesRead) {
        reads.push_back(bytesRead);
        if (bytesRead >= 64)
            stop = true;
    };
    Source source(document, std::move(options));
    EXPECT_FALSE(source.reader().skipValue());
    EXPECT_EQ(source.reader().failure(), Failure::cancelled);
    EXPECT_EQ(reads, (std::vector<qint64> { 16, 32, 48, 64 })) << "no read after the stop";

    FailingDevice device;
    device.open(QIODevice::ReadOnly);
    JsonStreamReader reader(device, {});
    // peek() has no error result of its own: it answers `none`, and failure() and deviceError()
    // tell why.
    EXPECT_EQ(reader.peek(), Kind::none);
    EXPECT_EQ(reader.failure(), Failure::unreadable);
    EXPECT_EQ(reader.deviceError(), QStringLiteral("Input/output error"));
}

} // namespace
} // namespace pellora
