/*
 * Turns a Content-Range header value into first, last and total numbers. parse() locates the dash
 * and the slash, parseDigits() reads the text between them, and the first failed check ends with
 * no result.
 */
#include "llm/ContentRange.h"

#include <QByteArray>

namespace pellora {

namespace {

std::optional<qint64> parseDigits(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt; // 18 digits cannot overflow a qint64
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<ContentRange> ContentRange::parse(QByteArrayView header)
{
    const QByteArray value = header.toByteArray().trimmed();
    // The match is case-sensitive and needs the space after the unit.
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    const qsizetype slash = spec.indexOf('/');
    // In "100-199/1000" dash is 3 and slash is 7. Both numbers need at least one digit, so
    // "-199/1000" (dash 0) and "100-/1000" (slash right after dash) are refused.
    if (dash <= 0 || slash <= dash + 1)
        return std::nullopt;

    const auto first = parseDigits(QByteArrayView(spec).first(dash));
    const auto last = parseDigits(QByteArrayView(spec).sliced(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first)
        return std::nullopt;

    ContentRange range;
    range.first = *first;
    range.last = *last;
    const QByteArrayView lengthText = QByteArrayView(spec).sliced(slash + 1);
    if (lengthText != "*") {
        const auto length = parseDigits(lengthText);
        // last is inclusive and counts from zero, so 0-999 needs a length of at least 1000.
        if (!length || *length <= *last)
            return std::nullopt;
        range.completeLength = *length;
    }
    return range;
}

} // namespace pellora
