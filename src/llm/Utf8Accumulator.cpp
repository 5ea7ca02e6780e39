#include "llm/Utf8Accumulator.h"

namespace pellora {

namespace {

enum class Scan { complete, incomplete, invalid };

// Checks one character starting at bytes[at]: how long it is and whether it is whole, cut short
// by the end of the bytes, or not UTF-8 at all (overlong forms and surrogates included).
Scan scanCharacter(const QByteArray& bytes, qsizetype at, qsizetype& length)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        length = 1;
        return Scan::complete;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        length = 1;
        return Scan::invalid;
    }
    for (qsizetype i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return Scan::incomplete;
        const unsigned char continuation = byte(at + i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (continuation < min || continuation > max) {
            length = i; // drop the lead and what followed it; the offending byte is looked at again
            return Scan::invalid;
        }
    }
    return Scan::complete;
}

} // namespace

QString Utf8Accumulator::append(const QByteArray& bytes)
{
    m_pending += bytes;
    QByteArray whole;
    whole.reserve(m_pending.size());
    qsizetype at = 0;
    while (at < m_pending.size()) {
        qsizetype length = 1;
        const Scan scan = scanCharacter(m_pending, at, length);
        if (scan == Scan::incomplete)
            break;
        if (scan == Scan::complete && !(length == 1 && m_pending[at] == '\0'))
            whole.append(m_pending.constData() + at, length);
        at += length;
    }
    m_pending.remove(0, at);
    return QString::fromUtf8(whole);
}

bool Utf8Accumulator::isCompleteUtf8(const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype length = 1;
        if (scanCharacter(bytes, at, length) != Scan::complete)
            return false;
        at += length;
    }
    return true;
}

} // namespace pellora
