/*
 * Reads the RTF bytes in one pass and turns them into text, formatting runs and tables. parse()
 * splits the input into groups, control words, symbols and plain bytes; openGroup and closeGroup
 * keep a stack of states, where a child starts as a copy of its parent. Plain bytes wait in
 * m_pendingBytes until flushBytes decodes them, which has to happen before the font, destination
 * or group changes, because the state at that moment picks the code page and the receiver. Control
 * words go through findControlWord to a handler or to a default action for their kind. An error
 * stops the loop and discards the text.
 */
#include "richtext/document/rtfreader/RtfParser.h"

#include <algorithm>
#include <cstring>

namespace pellora::rtfreader {

// Compares stop by stop, by location and then by alignment; a set that is the beginning of a
// longer one comes first. Sets with the same stops are equivalent, whatever their index.
bool tabSetLess(const QList<TabStop>& a, const QList<TabStop>& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const TabStop& x, const TabStop& y) {
        return std::pair(x.location, int(x.alignment)) < std::pair(y.location, int(y.alignment));
    });
}

RtfReadResult RtfParser::parse()
{
    RtfReadResult result;
    if (m_size > RtfLimits::maxInputBytes) {
        result.error = RtfReadError::tooLarge;
        return result;
    }
    if (m_size < 5 || std::memcmp(m_data, "{\\rtf", 5) != 0) {
        result.error = RtfReadError::notRtf;
        return result;
    }
    // openGroup refuses to go deeper than maxGroupDepth, so pushing a group never outgrows this
    // reservation.
    m_stack.reserve(size_t(RtfLimits::maxGroupDepth) + 1);
    // The text never has more units than the input has bytes; a quarter is a fair first guess.
    m_text.reserve(m_size / 4 + 16);
    // A formatted body has about a run per 20 input bytes (a control word or two and a few words);
    // reserved at once, its runs are never copied as they grow, and the pages of the part left
    // unused are never touched.
    m_runs.reserve(m_size / 20 + 16);

    while (m_pos < m_size && m_error == RtfReadError::none) {
        const unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
        if (c == '{') {
            // The waiting bytes belong to the outer group, so they are decoded before its state is
            // copied.
            flushBytes();
            ++m_pos;
            if (!openGroup())
                break;
        } else if (c == '}') {
            flushBytes();
            ++m_pos;
            if (m_stack.size() <= 1) {
                // The document's own group has closed; anything after it is not part of it.
                if (!m_stack.empty())
                    closeGroup();
                break;
            }
            closeGroup();
        } else if (c == '\\') {
            ++m_pos;
            if (m_pos >= m_size)
                break;
            const unsigned char next = static_cast<unsigned char>(m_data[m_pos]);
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                const qsizetype wordStart = m_pos;
                while (m_pos < m_size && ((m_data[m_pos] >= 'a' && m_data[m_pos] <= 'z') ||
                                          (m_data[m_pos] >= 'A' && m_data[m_pos] <= 'Z')))
                    ++m_pos;
                // The whole word is consumed, but only its first 40 letters are looked up.
                const std::string_view word(m_data + wordStart, size_t(std::min<qsizetype>(m_pos - wordStart, 40)));
                bool hasParameter = false;
                bool negative = false;
                long long value = 0;
                // A minus belongs to the word only when a digit follows; otherwise it stays in the
                // input and is read as text.
                if (m_pos < m_size && m_data[m_pos] == '-' && m_pos + 1 < m_size && m_data[m_pos + 1] >= '0' &&
                    m_data[m_pos + 1] <= '9') {
                    negative = true;
                    ++m_pos;
                }
                while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
                    hasParameter = true;
                    // Capped at each step, so a long run of digits cannot overflow, and the
                    // negated value still fits an int.
                    value = std::min<long long>(value * 10 + (m_data[m_pos] - '0'), 0x7fffffffLL);
                    ++m_pos;
                }
                // One space ends the word and is swallowed; a second one is text.
                if (m_pos < m_size && m_data[m_pos] == ' ')
                    ++m_pos;
                if (m_stack.empty())
                    break;
                // Bytes before the word are decoded under the old state: text ahead of \f2 still
                // uses the previous font's code page.
                flushBytes();
                handleControlWord(word, hasParameter, int(negative ? -value : value));
            } else {
                ++m_pos;
                if (m_stack.empty())
                    break;
                // No flush here: \'xx adds to the waiting bytes, so a two-byte character written
                // as two escapes, or as an escape and a plain byte, is decoded whole. Symbols that
                // emit a unit flush for themselves.
                handleControlSymbol(char(next));
            }
        } else {
            ++m_pos;
            if (m_stack.empty())
                continue; // bytes before the first group cannot occur: the header check ran
            // Raw line breaks only wrap the file. They do not flush, so a character's bytes may
            // lie on both sides of one.
            if (c == '\r' || c == '\n')
                continue;
            handleByte(c);
        }
    }
    // Reached also when the input ends with groups still open; the text read so far is kept.
    flushBytes();
    releaseHighSurrogate();
    if (m_error != RtfReadError::none) {
        result.error = m_error;
        return result;
    }
    result.text = buildText();
    return result;
}

bool RtfParser::openGroup()
{
    if (int(m_stack.size()) >= RtfLimits::maxGroupDepth)
        return fail(RtfReadError::tooDeep);
    if (m_stack.empty()) {
        m_stack.push_back(GroupState{});
    } else {
        releaseHighSurrogate();
        // Closing the set can renumber the parent's tabStops, so it has to come before the copy;
        // otherwise the child would keep an index that was removed.
        closeTabSet();
        GroupState child = state();
        child.ownsDestination = false;
        // The child must not record the parent's list text a second time when it closes.
        child.listTextStart = -1;
        m_stack.push_back(child);
    }
    m_starred = false;
    m_skipUnits = 0;
    return true;
}

void RtfParser::closeGroup()
{
    releaseHighSurrogate();
    // Done before the pop, while the group that holds the open set is still in m_stack to be
    // renumbered.
    closeTabSet();
    GroupState closing = state();
    m_stack.pop_back();
    m_starred = false;
    m_skipUnits = 0;
    // Records the half-open range of the text added since the list text began; an empty one is not
    // kept.
    if (closing.listTextStart >= 0 && closing.listTextStart < int(m_text.size()))
        m_listTexts.emplace_back(closing.listTextStart, int(m_text.size()));
    if (closing.ownsDestination)
        finishDestination(closing);
    else if (closing.destination == Destination::fontTable && !m_stack.empty() &&
             state().destination == Destination::fontTable)
        commitFont(); // "{\f1\fnil Name;}" entries in their own groups
}

// Adds a stop to the current format's set, copying the set first unless it is the open one, since
// closed sets are shared by index. Stops stay sorted by location: 720 twips becomes 36.0, a stop
// already there is replaced, and new ones beyond maxTabStops are dropped.
void RtfParser::addTabStop(int twips)
{
    const TabAlignment alignment = m_nextTabAlignment;
    // The alignment applies to one stop; the next is left-aligned unless another is given.
    m_nextTabAlignment = TabAlignment::left;
    Format& format = state().format;
    if (format.tabStops == 0 || format.tabStops != m_openTabSet) {
        closeTabSet();
        if (int(m_tabSets.size()) > RtfLimits::maxTableEntries) {
            fail(RtfReadError::tooManyEntries);
            return;
        }
        m_tabSets.push_back(m_tabSets[size_t(format.tabStops)]);
        m_openTabSet = format.tabStops = int(m_tabSets.size()) - 1;
    }
    QList<TabStop>& stops = m_tabSets.back();
    const TabStop stop{std::clamp(twips, 0, 1000000) / 20.0, alignment};
    auto at = std::lower_bound(stops.begin(), stops.end(), stop.location,
                               [](const TabStop& a, double location) { return a.location < location; });
    if (at != stops.end() && at->location == stop.location)
        *at = stop;
    else if (stops.size() < RtfLimits::maxTabStops)
        stops.insert(at, stop);
}

// Ends changes to the open set, which is the last in m_tabSets, so pop_back removes exactly that
// one. If set 2 turns out equal to set 1, set 2 goes, the groups using it are pointed at 1, and
// index 2 is free for the next set.
void RtfParser::closeTabSet()
{
    if (m_openTabSet == 0)
        return;
    const int open = m_openTabSet;
    m_openTabSet = 0;
    const auto [known, added] = m_tabSetIndex.emplace(m_tabSets.back(), open);
    if (added)
        return;
    // Only the format of the group that made it holds the open set.
    m_tabSets.pop_back();
    for (GroupState& group : m_stack) {
        if (group.format.tabStops == open)
            group.format.tabStops = known->second;
    }
}

void RtfParser::handleControlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Sent on as a plain byte, so it can count as a fallback character and is decoded with its
        // neighbours.
        handleByte(static_cast<unsigned char>(symbol));
        return;
    case '\'': {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (m_pos + 1 < m_size) {
            const int high = hex(m_data[m_pos]);
            const int low = hex(m_data[m_pos + 1]);
            if (high >= 0 && low >= 0) {
                // \'e9 gives 14 * 16 + 9 = 233. Without two hex digits the position stays put, and
                // what follows is read as ordinary input.
                m_pos += 2;
                handleByte(static_cast<unsigned char>(high * 16 + low));
                return;
            }
        }
        return;
    }
    case '*':
        m_starred = true;
        return;
    case '\n':
    case '\r':
        flushBytes();
        // A backslash before a line break means \par, and goes through the same lookup and
        // fallback counting.
        handleControlWord("par", false, 0);
        return;
    case '~':
        flushBytes();
        emitUnit(0x00A0);
        return;
    case '_':
        flushBytes();
        emitUnit(0x2011);
        return;
    case '-':
        flushBytes();
        emitUnit(0x00AD);
        return;
    case '\t':
        flushBytes();
        emitUnit(u'\t');
        return;
    default:
        return; // \| \: and unknown symbols carry no text
    }
}

void RtfParser::handleByte(unsigned char byte)
{
    if (m_skipUnits > 0) {
        --m_skipUnits;
        return;
    }
    GroupState& group = state();
    if (group.dropPlaceholder) {
        // Cleared by the first byte whatever it is, so a 0xAC further on is kept as text.
        group.dropPlaceholder = false;
        if (byte == 0xAC)
            return;
    }
    switch (group.destination) {
    case Destination::skip:
    case Destination::listTable:
    case Destination::list:
    case Destination::listLevel:
    case Destination::listOverrideTable:
    case Destination::listOverride:
        return;
    case Destination::colorTable:
        if (byte == ';')
            commitColor();
        return;
    case Destination::picture: {
        int nibble = -1;
        if (byte >= '0' && byte <= '9') nibble = byte - '0';
        else if (byte >= 'a' && byte <= 'f') nibble = byte - 'a' + 10;
        else if (byte >= 'A' && byte <= 'F') nibble = byte - 'A' + 10;
        if (nibble < 0)
            return;
        // Two hex digits make one byte: "4" then "a" appends 0x4A. The first digit waits in the
        // picture itself, so line breaks between the two do no harm.
        if (m_picture.pendingNibble < 0) {
            m_picture.pendingNibble = nibble;
        } else {
            m_picture.data.append(char(m_picture.pendingNibble * 16 + nibble));
            m_picture.pendingNibble = -1;
        }
        return;
    }
    case Destination::fontTable:
        if (byte == ';') {
            // The name's last bytes are still waiting; they have to reach m_fontName before
            // commitFont stores it.
            flushBytes();
            commitFont();
            return;
        }
        if (m_fontOpen)
            m_pendingBytes.push_back(char(byte));
        return;
    default:
        m_pendingBytes.push_back(char(byte));
        return;
    }
}

// A font's name is read in that font's own code page, body text in the current font's, and the
// rest in the document's. A font code page of 0 falls back to the document's, and a negative font
// number means the default font.
int RtfParser::codePageForCurrentText() const
{
    if (state().destination == Destination::fontTable && m_fontCodePage != 0)
        return m_fontCodePage;
    if (state().destination != Destination::text)
        return m_documentCodePage;
    const int fontNumber = state().format.font < 0 ? m_defaultFont : state().format.font;
    auto font = m_fonts.constFind(fontNumber);
    if (font != m_fonts.constEnd() && font->codePage != 0)
        return font->codePage;
    return m_documentCodePage;
}

// Decoders are made on first use and kept. Unsupported numbers become 1252 before the lookup, so
// they share one decoder.
RtfCodePage& RtfParser::codePage(int number)
{
    if (!RtfCodePage::supports(number))
        number = 1252;
    auto& slot = m_codePages[number];
    if (!slot)
        slot = std::make_unique<RtfCodePage>(number);
    return *slot;
}

void RtfParser::flushBytes()
{
    if (m_pendingBytes.empty() || m_stack.empty()) {
        m_pendingBytes.clear();
        return;
    }
    // One byte of 0x80 or above sends the whole batch to the decoder. In code page 932, 0x83 0x5C
    // is one character, though its second byte alone would be a backslash.
    const bool ascii = std::all_of(m_pendingBytes.begin(), m_pendingBytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (state().destination == Destination::text) {
        // Body text is decoded straight onto the document's string.
        releaseHighSurrogate();
        // Measured after the surrogate is released, so the run counts only the units decoded here.
        const qsizetype before = m_text.size();
        if (ascii)
            m_text.append(QLatin1StringView(m_pendingBytes.data(), qsizetype(m_pendingBytes.size())));
        else
            codePage(codePageForCurrentText()).decode(m_pendingBytes.data(), int(m_pendingBytes.size()), m_text);
        m_pendingBytes.clear();
        recordRun(m_text.size() - before);
        return;
    }
    QString decoded;
    if (ascii)
        decoded = QString::fromLatin1(m_pendingBytes.data(), qsizetype(m_pendingBytes.size()));
    else
        codePage(codePageForCurrentText()).decode(m_pendingBytes.data(), int(m_pendingBytes.size()), decoded);
    m_pendingBytes.clear();
    emitText(decoded);
}

void RtfParser::emitParagraphEnd()
{
    if (m_stack.empty())
        return;
    state().dropPlaceholder = false;
    const QString end = m_nextParagraphEnd.isEmpty() ? QStringLiteral("\n") : m_nextParagraphEnd;
    m_nextParagraphEnd.clear();
    emitText(end);
}

void RtfParser::emitText(const QString& text)
{
    if (text.isEmpty())
        return;
    switch (state().destination) {
    case Destination::text:
        appendToDocument(text.constData(), text.size());
        return;
    case Destination::fieldInstruction:
    case Destination::attachment:
    case Destination::levelMarker:
    case Destination::levelText:
    case Destination::shapePropertyName:
    case Destination::paragraphEnd:
        // The limit is tested before adding, so the text can pass it by the length of one piece.
        if (m_destinationText.size() < 65536)
            m_destinationText += text;
        return;
    case Destination::fontTable:
        if (m_fontOpen && m_fontName.size() < 1024)
            m_fontName += text;
        return;
    default:
        return;
    }
}

void RtfParser::handleControlWord(std::string_view word, bool hasParameter, int parameter)
{
    GroupState& group = state();
    const bool starred = m_starred;
    // Cleared before any return, so \* applies to one word and does not leak to the next.
    m_starred = false;

    if (m_skipUnits > 0 && word != "u") {
        // A control word counts as one fallback character of a preceding \uN.
        --m_skipUnits;
        return;
    }
    if (group.destination == Destination::skip) {
        // Even in a skipped group the raw bytes of \binN must be jumped over, since a brace among
        // them would be taken for a group's. The jump stops at the end of the input.
        if (word == "bin" && hasParameter && parameter > 0)
            m_pos = std::min<qsizetype>(m_size, m_pos + parameter);
        return;
    }

    const ControlWord* row = findControlWord(word, group.destination);
    if (!row || (starred && !takesStarred(row->kind))) {
        // {\*\foo text} is dropped with its child groups, which inherit the skip, while in {\foo
        // text} only the unknown word is ignored and the text stays.
        if (starred)
            setDestination(Destination::skip); // a destination this reader does not know
        return;
    }
    // A handler replaces the default action below, even for a destination or a text character.
    if (row->handle) {
        row->handle(*this, group, WordUse{hasParameter, parameter, starred, row->value});
        return;
    }
    switch (row->kind) {
    case WordKind::destination: setDestination(Destination(row->value)); return;
    case WordKind::skipped: setDestination(Destination::skip); return;
    case WordKind::text: emitUnit(char16_t(row->value)); return;
    default: return;
    }
}

} // namespace pellora::rtfreader
