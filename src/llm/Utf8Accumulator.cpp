#include "llm/Utf8Accumulator.h"

#include "base/Utf8Lead.h"

#include <QByteArrayView>

namespace pellora {

namespace {

enum class Scan { complete, incomplete, invalid };

// Checks one character starting at bytes[at]: how long it is and whether it is whole, cut short
// by the end of the bytes, or not UTF-8 at all (overlong forms and surrogates included).
Scan scanCharacter(const QByteArray& bytes, qsizetype at, qsizetype& length)
{
    const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(bytes[at]));
    if (lead.length == 0) {
        length = 1;
        return Scan::invalid;
    }
    length = lead.length;
    for (qsizetype i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return Scan::incomplete;
        if (!lead.allows(int(i), static_cast<unsigned char>(bytes[at + i]))) {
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
    return QByteArrayView(bytes).isValidUtf8();
}

} // namespace pellora
