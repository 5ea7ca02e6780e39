/*
 * Counts and cuts text by characters, stepping a BoundaryWalker over a view of the caller's text.
 * The walker keeps one current offset, which next(), previous() and advance() move, so a walk
 * begins by setting it with first() or last(). Prefixes first try a plain scan of code units and
 * use the walker only when that scan cannot settle the cut.
 */
#include "base/Graphemes.h"

#include "base/IcuSupport.h"

#include <QChar>

namespace pellora {

namespace {

// Walks the character boundaries of a text. Should ICU have no break data, it steps by code
// points instead, which still never splits a surrogate pair.
class BoundaryWalker {
public:
    explicit BoundaryWalker(QStringView text)
        : m_text(text)
        , m_lease(text)
    {
    }

    static constexpr qsizetype Done = -1;

    qsizetype first()
    {
        m_position = 0;
        return 0;
    }

    qsizetype last()
    {
        m_position = m_text.size();
        return m_position;
    }

    // Steps to the first boundary after the current offset. At the end it returns Done and leaves
    // -1 as the offset, which is no place in the text, so set a position before stepping again.
    qsizetype next()
    {
        if (auto* it = m_lease.iterator())
            return m_position = fromIcu(it->following(static_cast<int32_t>(m_position)));
        if (m_position >= m_text.size())
            return m_position = Done;
        const bool pair = m_position + 1 < m_text.size() && m_text[m_position].isHighSurrogate()
                          && m_text[m_position + 1].isLowSurrogate();
        return m_position += pair ? 2 : 1;
    }

    // The mirror of next(): the last boundary before the current offset, or Done at the start of
    // the text.
    qsizetype previous()
    {
        if (auto* it = m_lease.iterator())
            return m_position = fromIcu(it->preceding(static_cast<int32_t>(m_position)));
        if (m_position <= 0)
            return m_position = Done;
        const bool pair = m_position >= 2 && m_text[m_position - 1].isLowSurrogate()
                          && m_text[m_position - 2].isHighSurrogate();
        return m_position -= pair ? 2 : 1;
    }

    bool isBoundary(qsizetype offset) const
    {
        if (offset < 0 || offset > m_text.size())
            return false;
        if (auto* it = m_lease.iterator())
            return it->isBoundary(static_cast<int32_t>(offset));
        // The two ends are tested first, so both text[offset] and text[offset - 1] exist when the
        // pair is looked at.
        return offset == 0 || offset == m_text.size()
               || !(m_text[offset].isLowSurrogate() && m_text[offset - 1].isHighSurrogate());
    }

    // Moves n characters forward from the current position; the text's end when fewer remain.
    qsizetype advance(qsizetype n)
    {
        qsizetype position = m_position;
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype nextPosition = next();
            // Replaces the -1 that next() left, so the walker stays at a valid offset and the
            // result can be used for cutting.
            if (nextPosition == Done)
                return m_position = m_text.size();
            position = nextPosition;
        }
        return position;
    }

    void setPosition(qsizetype position) { m_position = position; }

private:
    static qsizetype fromIcu(int32_t position) { return position == icu::BreakIterator::DONE ? Done : position; }

    QStringView m_text;
    icu_support::CharacterBreakLease m_lease;
    // The offset every step starts from. It is handed to ICU's iterator at each step, so last()
    // and setPosition() need not move the iterator itself.
    qsizetype m_position = 0;
};

} // namespace

qsizetype Graphemes::count(QStringView text)
{
    if (text.isEmpty())
        return 0;
    BoundaryWalker walker(text);
    qsizetype n = 0;
    walker.first();
    // Each step that succeeds ends one character: "ab" gives 1, 2, then Done, so 2.
    while (walker.next() != BoundaryWalker::Done)
        ++n;
    return n;
}

namespace {

// The offset after the first n characters when code units below U+0300 (Latin letters, digits,
// punctuation, controls: each its own character, but CR LF) settle it; none when a unit from
// U+0300 up is met first or follows the cut. Spares the break rules for ordinary text, whose
// prefixes the desktop search takes of every note.
std::optional<qsizetype> simplePrefixEnd(QStringView text, qsizetype n)
{
    const qsizetype size = text.size();
    qsizetype at = 0;
    for (qsizetype characters = 0; characters < n && at < size; ++characters) {
        const char16_t unit = text[at].unicode();
        if (unit >= 0x300)
            return std::nullopt;
        // CR LF is one character: for "a\r\nb" and n = 2 the cut falls at 3, after the line feed.
        at += unit == u'\r' && at + 1 < size && text[at + 1] == u'\n' ? 2 : 1;
    }
    // The unit after the cut may belong to the last character: for "e" followed by U+0301 and n =
    // 1 the scan stops at 1, but the mark goes with the letter, so the break rules must decide.
    if (at < size && text[at].unicode() >= 0x300)
        return std::nullopt;
    return at;
}

} // namespace

QString Graphemes::prefix(QStringView text, qsizetype n)
{
    return text.left(prefixLength(text, n)).toString();
}

qsizetype Graphemes::prefixLength(QStringView text, qsizetype n)
{
    if (n <= 0 || text.isEmpty())
        return 0;
    if (const std::optional<qsizetype> end = simplePrefixEnd(text, n))
        return *end;
    BoundaryWalker walker(text);
    walker.first();
    return walker.advance(n);
}

QString Graphemes::suffix(QStringView text, qsizetype n)
{
    if (n <= 0 || text.isEmpty())
        return {};
    BoundaryWalker walker(text);
    qsizetype start = walker.last();
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype previous = walker.previous();
        // The start was already reached, so the whole text is returned: "abc" with n = 5 steps to
        // 2, 1, 0 and stops here.
        if (previous == BoundaryWalker::Done)
            break;
        start = previous;
    }
    return text.mid(start).toString();
}

QString Graphemes::mid(QStringView text, qsizetype start, qsizetype length)
{
    if (text.isEmpty() || length == 0)
        return {};
    // A negative start becomes 0 without shortening the length: start -2 with length 3 gives the
    // first three characters.
    start = qMax<qsizetype>(start, 0);
    BoundaryWalker walker(text);
    walker.first();
    const qsizetype from = walker.advance(start);
    if (from >= text.size())
        return {};
    walker.setPosition(from);
    const qsizetype to = length < 0 ? text.size() : walker.advance(length);
    return text.mid(from, to - from).toString();
}

std::optional<qsizetype> Graphemes::utf16Offset(QStringView text, qsizetype index)
{
    if (index < 0)
        return std::nullopt;
    BoundaryWalker walker(text);
    qsizetype position = walker.first();
    for (qsizetype i = 0; i < index; ++i) {
        position = walker.next();
        // The step onto the text's end still succeeds, only the one past it fails: in "ab" index 2
        // gives 2 and index 3 gives none.
        if (position == BoundaryWalker::Done)
            return std::nullopt;
    }
    return position;
}

std::optional<qsizetype> Graphemes::index(QStringView text, qsizetype utf16Offset)
{
    if (utf16Offset < 0 || utf16Offset > text.size())
        return std::nullopt;
    BoundaryWalker walker(text);
    // Checked before the walk because the loop below stops at the first boundary not before the
    // offset. For "a", a surrogate pair and "b", offset 3 gives index 2; offset 2, inside the
    // pair, would give 2 as well without this check.
    if (!walker.isBoundary(utf16Offset))
        return std::nullopt;
    qsizetype n = 0;
    for (qsizetype position = walker.first(); position < utf16Offset; position = walker.next())
        ++n;
    return n;
}

bool Graphemes::isBoundary(QStringView text, qsizetype utf16Offset)
{
    return BoundaryWalker(text).isBoundary(utf16Offset);
}

} // namespace pellora
