/*
 * Pulls JSON tokens out of a fixed buffer that refill() overwrites from the device, so a byte is
 * gone once m_position has passed it and the buffer is read again. The container calls and the
 * value readers share m_position, m_frames and m_failure: the caller enters a container, then
 * alternates nextMember() or nextElement() with one call that consumes the value. Strings run
 * through readString(), which checks escapes and UTF-8 and hands the decoded bytes to a Sink that
 * stores, limits or drops them. A -1 from the byte readers may mean the end or a failure;
 * m_failure tells which.
 */
#include "integrations/JsonStreamReader.h"

#include "base/Utf8Lead.h"

#include <QIODevice>

#include <array>
#include <cstdint>
#include <limits>

namespace pellora {

namespace {

// Bytes a string's plain run stops at: the closing quote, an escape, a control character (not
// allowed raw) and the start of a multi-byte character (checked on its own).
constexpr std::array<bool, 256> stopsPlainRun = [] {
    // Built at compile time, so readString() needs one lookup per byte. 0x7F stays in a plain run,
    // since JSON forbids only the control characters below 0x20 unescaped.
    std::array<bool, 256> table {};
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<std::size_t>(byte)] = byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80;
    return table;
}();

bool isWhitespace(int byte)
{
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

bool isDigit(int byte)
{
    return byte >= '0' && byte <= '9';
}

int hexValue(int byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

// Where a string's decoded UTF-8 bytes go. append() returns false to stop reading.
class JsonStreamReader::Sink {
public:
    virtual ~Sink() = default;
    virtual bool append(const char* data, qsizetype size) = 0;
};

class JsonStreamReader::DiscardSink final : public Sink {
public:
    bool append(const char*, qsizetype) override { return true; }
};

// Keeps at most maximumKeyBytes yet accepts every byte, so a long key is still checked up to its
// closing quote. A 70-byte key comes back as its first 64 bytes, so a name compared with it must
// be shorter than 64 to rule out a false match. A null key stores nothing.
class JsonStreamReader::KeySink final : public Sink {
public:
    explicit KeySink(QByteArray* key)
        : m_key(key)
    {
        if (m_key != nullptr)
            m_key->clear();
    }
    bool append(const char* data, qsizetype size) override
    {
        if (m_key != nullptr && m_key->size() < maximumKeyBytes)
            m_key->append(data, std::min(size, maximumKeyBytes - m_key->size()));
        return true;
    }

private:
    QByteArray* m_key;
};

class JsonStreamReader::TextSink final : public Sink {
public:
    explicit TextSink(qsizetype limit)
        : m_limit(limit)
    {
    }
    bool append(const char* data, qsizetype size) override
    {
        // Compared by subtraction, so adding the two sizes can't overflow. With a limit of 5 and 3
        // bytes held, a run of 2 fits, while a run of 3 sets tooLong and none of it is added.
        if (size > m_limit - utf8.size()) {
            tooLong = true;
            return false;
        }
        utf8.append(data, size);
        return true;
    }

    QByteArray utf8;
    bool tooLong = false;

private:
    qsizetype m_limit;
};

// Decodes as the text streams in, so the Base64 text itself is never held.
class JsonStreamReader::Base64Sink final : public Sink {
public:
    explicit Base64Sink(qsizetype limit)
        : m_limit(limit)
    {
    }
    // Bad Base64 doesn't stop the string: the rest is read and dropped, so the reader ends up
    // behind the closing quote and can go on. Only passing the limit returns false.
    bool append(const char* data, qsizetype size) override
    {
        for (qsizetype i = 0; i < size && !invalid; ++i)
            take(data[i]);
        return !tooLong;
    }
    // Whole groups of four, padding only at the end.
    bool finish()
    {
        if (m_filled != 0)
            invalid = true;
        return !invalid && !tooLong;
    }

    QByteArray bytes;
    bool invalid = false;
    bool tooLong = false;

private:
    void take(char c)
    {
        if (c == '=') {
            // At most two, in the last places of a group; nothing may follow that group.
            if (m_filled < 2 || ++m_padding > 2) {
                invalid = true;
                return;
            }
            m_group[m_filled++] = 0;
        } else {
            const int value = base64Value(c);
            if (value < 0 || m_padding > 0) {
                invalid = true;
                return;
            }
            m_group[m_filled++] = value;
        }
        if (m_filled < 4)
            return;
        m_filled = 0;
        // One '=' leaves two bytes and two leave one. TQ== fills the group with 19, 16, 0, 0, so
        // bits is 0x4D0000 and only 0x4D, the letter M, is kept; the zeros just hold the places.
        const qsizetype count = 3 - m_padding;
        if (count > m_limit - bytes.size()) {
            tooLong = true;
            invalid = true; // stops taking
            return;
        }
        const std::uint32_t bits = (std::uint32_t(m_group[0]) << 18) | (std::uint32_t(m_group[1]) << 12)
            | (std::uint32_t(m_group[2]) << 6) | std::uint32_t(m_group[3]);
        const char decoded[3] = { char(bits >> 16), char((bits >> 8) & 0xff), char(bits & 0xff) };
        bytes.append(decoded, count);
    }

    qsizetype m_limit;
    std::array<int, 4> m_group {};
    int m_filled = 0;
    int m_padding = 0;
};

// m_options is declared before m_buffer, so its bufferBytes can be used here after the move. The
// minimum of 16 rules out reads of size zero, whose result would look like the end of the input.
JsonStreamReader::JsonStreamReader(QIODevice& input, Options options)
    : m_input(input)
    , m_options(std::move(options))
    , m_buffer(qMax<qsizetype>(16, m_options.bufferBytes), Qt::Uninitialized)
{
    m_frames.reserve(static_cast<std::size_t>(qMax(0, m_options.maximumDepth)));
}

// The first cause stays. When refill() fails with cancelled, its callers see only -1 and may
// report syntax on the way out, and that later report must not replace it.
void JsonStreamReader::fail(Failure failure)
{
    if (m_failure == Failure::none)
        m_failure = failure;
}

// Call only when every buffered byte is consumed, because the read overwrites the buffer from its
// start.
bool JsonStreamReader::refill()
{
    if (m_failure != Failure::none || m_inputEnded)
        return false;
    if (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed)) {
        fail(Failure::cancelled);
        return false;
    }
    const qint64 read = m_input.read(m_buffer.data(), m_buffer.size());
    if (read < 0) {
        m_deviceError = m_input.errorString();
        fail(Failure::unreadable);
        return false;
    }
    // Zero bytes are taken as the end for good; m_inputEnded keeps later calls from reading the
    // device again.
    if (read == 0) {
        m_inputEnded = true;
        return false;
    }
    m_position = 0;
    m_filled = static_cast<qsizetype>(read);
    m_bytesRead += read;
    if (!m_startChecked) {
        m_startChecked = true;
        if (m_filled >= 3 && m_buffer.startsWith("\xEF\xBB\xBF"))
            m_position = 3;
    }
    if (m_options.progress)
        m_options.progress(m_bytesRead);
    // A first read that held just the byte-order mark leaves nothing to hand out, so another read
    // is made.
    return m_position < m_filled || refill();
}

// The cast keeps bytes from 0x80 up positive, so -1 can't be mistaken for one. Once this gives a
// byte, it sits in the buffer and callers may step over it with ++m_position.
int JsonStreamReader::peekByte()
{
    if (m_position == m_filled && !refill())
        return -1;
    return static_cast<unsigned char>(m_buffer.constData()[m_position]);
}

int JsonStreamReader::nextByte()
{
    const int byte = peekByte();
    if (byte >= 0)
        ++m_position;
    return byte;
}

void JsonStreamReader::skipWhitespace()
{
    for (;;) {
        const char* data = m_buffer.constData();
        while (m_position < m_filled && isWhitespace(static_cast<unsigned char>(data[m_position])))
            ++m_position;
        if (m_position < m_filled || !refill())
            return;
    }
}

bool JsonStreamReader::expect(char byte)
{
    skipWhitespace();
    if (nextByte() == static_cast<unsigned char>(byte))
        return true;
    fail(Failure::syntax);
    return false;
}

// Judges by the first byte only, so tru counts as a boolean here and is rejected later by
// readBoolean().
JsonStreamReader::Kind JsonStreamReader::peek()
{
    skipWhitespace();
    const int byte = peekByte();
    switch (byte) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        if (byte == '-' || isDigit(byte))
            return Kind::number;
        fail(Failure::syntax);
        return Kind::none;
    }
}

bool JsonStreamReader::enter(bool isObject, char opening)
{
    if (!expect(opening))
        return false;
    // Each open container holds one frame. With maximumDepth at 32 the 33rd nested opening fails,
    // which bounds m_frames however deep the input goes.
    if (static_cast<int>(m_frames.size()) >= m_options.maximumDepth) {
        fail(Failure::tooDeep);
        return false;
    }
    m_frames.push_back(Frame { isObject, true });
    return true;
}

bool JsonStreamReader::beginObject()
{
    return enter(true, '{');
}

bool JsonStreamReader::beginArray()
{
    return enter(false, '[');
}

bool JsonStreamReader::nextMember(QByteArray* key)
{
    if (m_failure != Failure::none || m_frames.empty() || !m_frames.back().isObject) {
        fail(Failure::syntax);
        return false;
    }
    skipWhitespace();
    int byte = nextByte();
    if (byte == '}') {
        m_frames.pop_back();
        return false;
    }
    if (!m_frames.back().empty) {
        if (byte != ',') {
            fail(Failure::syntax);
            return false;
        }
        skipWhitespace();
        byte = nextByte();
    }
    // A key must follow the comma, so {"a":1,} fails here on its closing brace.
    if (byte != '"') {
        fail(Failure::syntax);
        return false;
    }
    m_frames.back().empty = false;
    KeySink sink(key);
    return readString(sink) && expect(':');
}

bool JsonStreamReader::nextElement()
{
    if (m_failure != Failure::none || m_frames.empty() || m_frames.back().isObject) {
        fail(Failure::syntax);
        return false;
    }
    skipWhitespace();
    const int byte = peekByte();
    if (byte == ']') {
        ++m_position;
        m_frames.pop_back();
        return false;
    }
    // The first element has no comma before it, so its byte is left for the call that reads the
    // value. In [1,] the comma is accepted below, and the value call then fails on the bracket.
    if (m_frames.back().empty) {
        m_frames.back().empty = false;
        if (byte >= 0)
            return true;
    } else if (byte == ',') {
        ++m_position;
        return true;
    }
    fail(Failure::syntax);
    return false;
}

// False with m_failure still unset means the sink refused the bytes; readText() and readBase64()
// then set tooLong themselves.
bool JsonStreamReader::readString(Sink& sink)
{
    // The opening quote is consumed.
    for (;;) {
        const char* data = m_buffer.constData();
        const qsizetype start = m_position;
        qsizetype end = start;
        while (end < m_filled && !stopsPlainRun[static_cast<unsigned char>(data[end])])
            ++end;
        m_position = end;
        // The run must reach the sink before refill() overwrites the buffer it points into.
        if (end > start && !sink.append(data + start, end - start))
            return false;
        if (end == m_filled) {
            // The run reached the end of what was read: it goes on in the next piece.
            if (refill())
                continue;
            fail(Failure::syntax);
            return false;
        }
        const int byte = nextByte();
        if (byte == '"')
            return true;
        if (byte == '\\') {
            if (!readEscape(sink))
                return false;
        } else if (byte >= 0x80) {
            if (!readMultibyte(byte, sink))
                return false;
        } else {
            fail(Failure::syntax); // a raw control character, or the input ended
            return false;
        }
    }
}

bool JsonStreamReader::readEscape(Sink& sink)
{
    const auto readUnit = [this]() -> int {
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(nextByte());
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    char plain = 0;
    switch (nextByte()) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
        int unit = readUnit();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            fail(Failure::syntax);
            return false;
        }
        std::uint32_t codePoint = static_cast<std::uint32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate is only half a character: the low half must follow.
            const int low = nextByte() == '\\' && nextByte() == 'u' ? readUnit() : -1;
            // readUnit() gives -1 for a bad hex digit, which is below 0xDC00, so this one test
            // also catches a missing or malformed second escape.
            if (low < 0xDC00 || low > 0xDFFF) {
                fail(Failure::syntax);
                return false;
            }
            // Each half carries ten bits: for D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            codePoint = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        }
        // The size of the code point picks the UTF-8 length: U+00E9 takes the two-byte form, C3
        // A9, and U+1F600 the four-byte form, F0 9F 98 80.
        char utf8[4];
        qsizetype size = 0;
        if (codePoint < 0x80) {
            utf8[size++] = char(codePoint);
        } else if (codePoint < 0x800) {
            utf8[size++] = char(0xC0 | (codePoint >> 6));
            utf8[size++] = char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            utf8[size++] = char(0xE0 | (codePoint >> 12));
            utf8[size++] = char(0x80 | ((codePoint >> 6) & 0x3F));
            utf8[size++] = char(0x80 | (codePoint & 0x3F));
        } else {
            utf8[size++] = char(0xF0 | (codePoint >> 18));
            utf8[size++] = char(0x80 | ((codePoint >> 12) & 0x3F));
            utf8[size++] = char(0x80 | ((codePoint >> 6) & 0x3F));
            utf8[size++] = char(0x80 | (codePoint & 0x3F));
        }
        return sink.append(utf8, size);
    }
    default:
        fail(Failure::syntax);
        return false;
    }
    return sink.append(&plain, 1);
}

// The lead byte is already consumed. The bytes are gathered in a local array since a character may
// straddle two reads, and the sink gets it only when complete and checked.
bool JsonStreamReader::readMultibyte(int lead, Sink& sink)
{
    const Utf8Lead form = utf8Lead(static_cast<unsigned char>(lead));
    if (form.length < 2) {
        fail(Failure::syntax);
        return false;
    }
    char bytes[4] = { char(lead) };
    for (int i = 1; i < form.length; ++i) {
        const int next = nextByte();
        if (next < 0 || !form.allows(i, static_cast<unsigned char>(next))) {
            fail(Failure::syntax);
            return false;
        }
        bytes[i] = char(next);
    }
    return sink.append(bytes, form.length);
}

// Stops after the word's last letter; in nullx the x is left over and fails the next structural
// call.
bool JsonStreamReader::readLiteral(const char* word)
{
    skipWhitespace();
    for (const char* c = word; *c != '\0'; ++c) {
        if (nextByte() != static_cast<unsigned char>(*c)) {
            fail(Failure::syntax);
            return false;
        }
    }
    return true;
}

// `integer` is written only in the last step, so it keeps the caller's value when the number is
// malformed, fractional or too large.
bool JsonStreamReader::readNumber(std::optional<qint64>* integer, bool* whole)
{
    skipWhitespace();
    bool negative = false;
    if (peekByte() == '-') {
        negative = true;
        ++m_position;
    }
    // The magnitude as long as it fits; digits beyond are only checked.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const auto takeDigits = [&](bool count) {
        int digits = 0;
        for (int byte = peekByte(); isDigit(byte); byte = peekByte()) {
            ++m_position;
            ++digits;
            if (count && !overflow) {
                const auto digit = static_cast<std::uint64_t>(byte - '0');
                // Tested before multiplying, as unsigned arithmetic would wrap silently. With
                // 1844674407370955161 held, a 5 still fits and gives the 64-bit maximum, while a 6
                // overflows.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
            }
        }
        return digits;
    };
    const int first = peekByte();
    // JSON allows no digits after a leading zero: of 01 only the 0 is taken, and the 1 fails the
    // next structural call.
    if (first == '0') {
        ++m_position;
    } else if (!isDigit(first) || takeDigits(true) == 0) {
        fail(Failure::syntax);
        return false;
    }
    // The form decides, not the value: 1.0 and 1e3 both clear this, so readInteger() gives none
    // for them.
    bool isWhole = true;
    if (peekByte() == '.') {
        ++m_position;
        isWhole = false;
        if (takeDigits(false) == 0) {
            fail(Failure::syntax);
            return false;
        }
    }
    if (const int e = peekByte(); e == 'e' || e == 'E') {
        ++m_position;
        isWhole = false;
        if (const int sign = peekByte(); sign == '+' || sign == '-')
            ++m_position;
        if (takeDigits(false) == 0) {
            fail(Failure::syntax);
            return false;
        }
    }
    // A cancelled or failed refill() looks like the end of the digits, so 1234 could come out as
    // 12 without this check. Reaching the real end is no failure, so a lone number may end the
    // document.
    if (m_failure != Failure::none)
        return false;
    if (whole != nullptr)
        *whole = isWhole;
    if (integer != nullptr && isWhole && !overflow) {
        // The negative side reaches one further, to 9223372036854775808. That magnitude is
        // answered with min() because it doesn't fit a qint64 that could then be negated.
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
        if (!negative && magnitude <= largest)
            *integer = static_cast<qint64>(magnitude);
        else if (negative && magnitude <= largest + 1)
            *integer = magnitude == largest + 1 ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    }
    return true;
}

std::optional<QString> JsonStreamReader::readText(qsizetype maximumUtf8Bytes)
{
    if (!expect('"'))
        return std::nullopt;
    TextSink sink(maximumUtf8Bytes);
    if (!readString(sink)) {
        if (sink.tooLong)
            fail(Failure::tooLong);
        return std::nullopt;
    }
    return QString::fromUtf8(sink.utf8);
}

// None has two meanings: with *invalid true the string was consumed and reading can go on; with it
// false the reader has failed.
std::optional<QByteArray> JsonStreamReader::readBase64(qsizetype maximumBytes, bool* invalid)
{
    if (invalid != nullptr)
        *invalid = false;
    if (!expect('"'))
        return std::nullopt;
    Base64Sink sink(maximumBytes);
    if (!readString(sink)) {
        if (sink.tooLong)
            fail(Failure::tooLong);
        return std::nullopt;
    }
    if (!sink.finish()) {
        if (invalid != nullptr)
            *invalid = true;
        return std::nullopt;
    }
    return std::move(sink.bytes);
}

// None alone doesn't tell a malformed number from a fraction or one out of range; failure() does.
std::optional<qint64> JsonStreamReader::readInteger()
{
    std::optional<qint64> value;
    readNumber(&value, nullptr);
    return value;
}

std::optional<bool> JsonStreamReader::readBoolean()
{
    skipWhitespace();
    const int byte = peekByte();
    if (byte == 't' && readLiteral("true"))
        return true;
    if (byte == 'f' && readLiteral("false"))
        return false;
    fail(Failure::syntax);
    return std::nullopt;
}

// Walks nested containers in a loop with m_frames as its stack, so nesting costs no recursion. For
// [1,{"a":2}] at the top level the depth goes 1, 2, 1 and back to 0, where it returns; a scalar
// returns at once.
bool JsonStreamReader::skipValue()
{
    const std::size_t outside = m_frames.size();
    for (;;) {
        bool done = false;
        switch (peek()) {
        case Kind::none:
            return false;
        case Kind::object:
            done = beginObject();
            break;
        case Kind::array:
            done = beginArray();
            break;
        case Kind::string: {
            DiscardSink discard;
            ++m_position; // the opening quote
            done = readString(discard);
            break;
        }
        case Kind::number:
            done = readNumber(nullptr, nullptr);
            break;
        case Kind::boolean:
            done = readBoolean().has_value();
            break;
        case Kind::null:
            done = readLiteral("null");
            break;
        }
        // For a container, done means only that it was entered; its contents are handled in the
        // next rounds.
        if (!done)
            return false;
        // Close what ends here, up to where the next value starts or the skipped one ends.
        for (;;) {
            if (m_frames.size() == outside)
                return true;
            const bool another = m_frames.back().isObject ? nextMember(nullptr) : nextElement();
            // A false `another` stands for a closed container or a failure, and only a closed one
            // may go on to the level outside it.
            if (m_failure != Failure::none)
                return false;
            if (another)
                break;
        }
    }
}

bool JsonStreamReader::atEnd()
{
    skipWhitespace();
    // The white space may have run into a stop or a device error, which must not pass for the end
    // of the document.
    if (m_failure != Failure::none)
        return false;
    if (peekByte() < 0 && m_failure == Failure::none)
        return true;
    fail(Failure::syntax);
    return false;
}

} // namespace pellora
