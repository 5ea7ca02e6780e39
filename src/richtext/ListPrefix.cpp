#include "richtext/ListPrefix.h"

#include "richtext/BodyConventions.h"
#include "richtext/document/AttributedText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

namespace pellora {

namespace {

bool isNewline(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Parses ASCII digits as a signed 64-bit number; nothing on overflow.
std::optional<qint64> parseDecimal(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        const int digit = c.unicode() - u'0';
        if (digit < 0 || digit > 9)
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The length of the leading run of decimal digits (any script, as the pattern's \d accepts).
qsizetype leadingDigitUnits(QStringView text, bool& asciiOnly)
{
    asciiOnly = true;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t codePoint = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (!u_isdigit(UChar32(codePoint)))
            break;
        if (codePoint > 0x7F)
            asciiOnly = false;
        i += width;
    }
    return i;
}

} // namespace

std::optional<ListPrefix> parseListPrefix(QStringView line)
{
    while (!line.isEmpty() && isNewline(line.front().unicode()))
        line = line.mid(1);
    while (!line.isEmpty() && isNewline(line.back().unicode()))
        line.chop(1);
    if (line.startsWith(bulletMarker()))
        return ListPrefix{ListLineKind::bullet(), 2};
    if (line.startsWith(openCheckboxMarker()) || line.startsWith(doneCheckboxMarker()))
        return ListPrefix{ListLineKind::checkbox(), 2};
    // "^(\d+)\. ": the digits are any decimal digits, but only ASCII ones parse as a number.
    bool asciiOnly = true;
    const qsizetype digits = leadingDigitUnits(line, asciiOnly);
    if (digits == 0 || !line.mid(digits).startsWith(QLatin1String(". ")) || !asciiOnly)
        return std::nullopt;
    const std::optional<qint64> number = parseDecimal(line.first(digits));
    if (!number)
        return std::nullopt;
    return ListPrefix{ListLineKind::numbered(*number), int(digits + 2)};
}

qint64 nextListNumber(const QString& text, int location)
{
    location = std::clamp(location, 0, int(text.size()));
    const ParagraphSpan current = paragraphAt(text, location);
    if (current.start == 0)
        return 1;
    const ParagraphSpan previous = paragraphAt(text, current.start - 1);
    const QStringView paragraph = QStringView(text).mid(previous.start, previous.end - previous.start);
    // The leading run of numeric characters must parse as a decimal number, so a run that
    // holds anything but ASCII digits (or stops before ". ") gives 1 either way.
    qsizetype digits = 0;
    while (digits < paragraph.size() && paragraph[digits] >= u'0' && paragraph[digits] <= u'9')
        ++digits;
    if (digits == 0 || !paragraph.mid(digits).startsWith(QLatin1String(". ")))
        return 1;
    const std::optional<qint64> number = parseDecimal(paragraph.first(digits));
    if (!number || *number == std::numeric_limits<qint64>::max())
        return 1;
    return *number + 1;
}

} // namespace pellora
