#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace pellora {

// Reads one JSON document from a device piece by piece, for input too large or too hostile to be
// built into a tree: the caller walks the document (objects, arrays, values) and takes only the
// values it wants, each up to a size it names; every other value is checked and dropped as it
// streams past. Memory is the read buffer, the open containers (at most `maximumDepth`) and the
// values taken; time is linear in the input. Strict JSON (RFC 8259) in UTF-8, one leading
// byte-order mark allowed. After the first failure every call returns at once with nothing.
class JsonStreamReader {
public:
    enum class Kind { none, object, array, string, number, boolean, null };
    enum class Failure {
        none,
        syntax,    // not JSON, or the input ended early
        tooDeep,   // more than maximumDepth containers open
        tooLong,   // a value taken is longer than the caller allows
        cancelled, // the stop flag was set
        unreadable // the device reported an error
    };

    struct Options {
        int maximumDepth = 32;
        qsizetype bufferBytes = 256 * 1024;
        // Read before each read of the device; set, the reader fails with `cancelled`.
        const std::atomic<bool>* stop = nullptr;
        // After each read of the device: the bytes read so far.
        std::function<void(qint64 bytesRead)> progress;
    };

    // Keys are compared, never kept whole: a longer one comes back cut to this many bytes.
    static constexpr qsizetype maximumKeyBytes = 64;

    JsonStreamReader(QIODevice& input, Options options);

    Failure failure() const { return m_failure; }
    // The device's own description when the failure is `unreadable`.
    const QString& deviceError() const { return m_deviceError; }

    // The kind of the next value (white space skipped); none on failure, which a byte that
    // cannot start a value or the end of the input is.
    Kind peek();

    // Enter the object or array that is the next value (false and nothing consumed otherwise).
    bool beginObject();
    bool beginArray();
    // In an object: reads its next key and the ':' after it. False at the object's end (which
    // is then left) or on failure.
    bool nextMember(QByteArray* key);
    // In an array: true when another element follows. False at the array's end (then left) or
    // on failure.
    bool nextElement();

    // Each reads the next value, which must be of its kind (see peek()), and consumes it.
    // Text: the decoded string; longer than `maximumUtf8Bytes` in UTF-8, fails with `tooLong`.
    std::optional<QString> readText(qsizetype maximumUtf8Bytes);
    // Standard Base64 with "=" padding to whole groups of four. Text that is not sets *invalid and
    // gives none (the reader does not fail: the caller names the value); more than
    // `maximumBytes` decoded fails with `tooLong`.
    std::optional<QByteArray> readBase64(qsizetype maximumBytes, bool* invalid);
    // A number: its value when it is whole (no fraction, no exponent) and fits in 64 bits; none
    // otherwise (the number is consumed; the reader fails only when it is no number at all).
    std::optional<qint64> readInteger();
    std::optional<bool> readBoolean();
    // Any value, checked and dropped.
    bool skipValue();

    // True when only white space follows the document; fails with `syntax` otherwise.
    bool atEnd();

private:
    struct Frame {
        bool isObject = false;
        bool empty = true; // no member or element read yet
    };
    class Sink;
    class TextSink;
    class Base64Sink;
    class DiscardSink;
    class KeySink;

    bool refill();
    int nextByte();  // consumes; -1 at the end or on failure
    int peekByte();  // -1 at the end or on failure
    void skipWhitespace();
    bool expect(char byte);
    bool enter(bool isObject, char opening);
    bool readString(Sink& sink);
    bool readEscape(Sink& sink);
    bool readMultibyte(int lead, Sink& sink);
    bool readLiteral(const char* word);
    // Consumes a number; `integer` gets its value when it is whole and fits.
    bool readNumber(std::optional<qint64>* integer, bool* whole);
    void fail(Failure failure);

    QIODevice& m_input;
    Options m_options;
    QByteArray m_buffer;
    qsizetype m_position = 0;
    qsizetype m_filled = 0;
    qint64 m_bytesRead = 0;
    bool m_inputEnded = false;
    bool m_startChecked = false;
    std::vector<Frame> m_frames;
    Failure m_failure = Failure::none;
    QString m_deviceError;
};

} // namespace pellora
