#include "base/Color.h"

#include "base/CharacterClass.h"
#include "base/Graphemes.h"
#include "base/Text.h"

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

// The platform's alphanumeric set is letters, marks and numbers: strip code points outside it
// from both ends (code point by code point, as a character-set trim does).
QString trimmedToAlphanumerics(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const char32_t c = text::codePointAt(text, start);
        if (text::isAlphanumeric(c))
            break;
        start += c > 0xffff ? 2 : 1;
    }
    while (end > start) {
        qsizetype at = end - 1;
        if (at > start && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
            --at;
        if (text::isAlphanumeric(text::codePointAt(text, at)))
            break;
        end = at;
    }
    return text.mid(start, end - start);
}

// Reads a leading hexadecimal number the way a scanner does: an optional 0x/0X, then digits
// until the first non-digit; the value wraps like an unsigned 64-bit accumulator.
quint64 scanHexPrefix(QStringView text)
{
    qsizetype i = 0;
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        value = value * 16 + static_cast<quint64>(digit);
    }
    return value;
}

} // namespace

std::optional<QColor> Color::fromHex(const std::optional<QString>& hex)
{
    if (!hex)
        return std::nullopt;
    const QString trimmed = trimmedToAlphanumerics(*hex);
    const quint64 value = scanHexPrefix(trimmed);
    const qsizetype length = Graphemes::count(trimmed);
    if (length != 6 && length != 8)
        return std::nullopt;
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
                           static_cast<int>(value & 0xff));
}

double Color::contrastRatio(const QColor& one, const QColor& other)
{
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = colour.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    };
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

} // namespace pellora
