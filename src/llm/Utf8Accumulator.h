#pragma once

#include <QByteArray>
#include <QString>

namespace pellora {

// Collects the bytes of consecutive token pieces and hands out only whole UTF-8 characters, so a
// character whose bytes arrive in several tokens (emoji, most non-Latin scripts) is kept whole
// instead of being lost piece by piece. Bytes that can never form a character are dropped, and
// so are NUL characters.
class Utf8Accumulator {
public:
    // Adds bytes and returns the text of every character completed by them.
    QString append(const QByteArray& bytes);
    // Bytes of a character that is still incomplete.
    const QByteArray& pendingBytes() const { return m_pending; }
    void clear() { m_pending.clear(); }

    // True when the bytes are whole UTF-8 characters and nothing else.
    static bool isCompleteUtf8(const QByteArray& bytes);

private:
    QByteArray m_pending;
};

} // namespace pellora
