/*
 * Readies the parser's fields when a group becomes a destination and, when that group closes,
 * turns what was gathered into table entries, links and attachments. setDestination clears what
 * the group will fill; the text and values then collect in members of RtfParser. finishDestination
 * reads them after the closed group has left the stack, so state() there is the parent. Levels are
 * gathered into lists, and a paragraph reaches its list through an override. Font and colour
 * entries are also committed while their table is still being read. A full font, colour, list,
 * override or attachment table is reported through fail().
 */
#include "richtext/document/rtfreader/RtfParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace pellora::rtfreader {

// Formats 0 to 4 are the numbered ones, and markerFromLevelText tests the same range; a numbered
// format added here alone would still be treated there as a bullet.
QString markerForNumberFormat(int numberFormat)
{
    switch (numberFormat) {
    case 0: return QStringLiteral("{decimal}");
    case 1: return QStringLiteral("{upper-roman}");
    case 2: return QStringLiteral("{lower-roman}");
    case 3: return QStringLiteral("{upper-alpha}");
    case 4: return QStringLiteral("{lower-alpha}");
    default: return QStringLiteral("{disc}");
    }
}

// With format 0 at level 0, the units 2, 0, ")" and ";" lose the semicolon; the 2 says that two
// units follow, the 0 equals the level and becomes "{decimal}", and the result is "{decimal})". An
// empty result means that no marker could be made.
QString markerFromLevelText(const QString& levelText, int numberFormat, size_t level)
{
    QString text = levelText;
    if (text.endsWith(u';'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    // The stated length is capped at the units really there: 200 before three units takes three,
    // and a lone length unit leaves an empty text.
    const int length = std::min<int>(text.front().unicode(), int(text.size()) - 1);
    text = text.mid(1, length);
    const bool numbered = numberFormat >= 0 && numberFormat <= 4;
    if (!numbered) {
        // A bullet has to be a single character: one unit, or a surrogate pair for a character
        // above U+FFFF.
        if (text.size() != 1 && !(text.size() == 2 && text[0].isHighSurrogate()))
            return {};
        static const std::pair<char16_t, const char*> named[] = {
            {0x2022, "{disc}"}, {0x25E6, "{circle}"}, {0x25AA, "{square}"}, {0x2043, "{hyphen}"},
            {0x2713, "{check}"}, {0x25C6, "{diamond}"}, {0x25AB, "{box}"},
        };
        for (const auto& [unit, keyword] : named) {
            if (text.size() == 1 && text[0] == QChar(unit))
                return QString::fromLatin1(keyword);
        }
        return text;
    }
    QString marker;
    for (const QChar c : text) {
        // Both sides count from zero; finishDestination passes the number of levels already
        // finished, which is the index of the one being read.
        if (c.unicode() == level)
            marker += markerForNumberFormat(numberFormat);
        else if (c.unicode() >= 9)
            marker += c;
        // numbers of other levels ("1.1") are left out: a body's marker names one level
    }
    const QString keyword = markerForNumberFormat(numberFormat);
    // A text that does not draw this level's own number gives no marker.
    if (!marker.contains(keyword))
        return {};
    if (marker == keyword + u'.')
        return keyword;
    return marker;
}

void RtfParser::setDestination(Destination destination)
{
    state().destination = destination;
    // Child groups copy the destination but not this flag, so closing one of them does not finish
    // the destination early.
    state().ownsDestination = true;
    switch (destination) {
    case Destination::fieldInstruction:
    case Destination::levelMarker:
    case Destination::levelText:
    case Destination::shapePropertyName:
    case Destination::paragraphEnd:
        m_destinationText.clear();
        break;
    case Destination::attachment:
        m_destinationText.clear();
        m_attachmentWidth = 0;
        m_attachmentHeight = 0;
        break;
    case Destination::picture:
        m_picture = Picture{};
        break;
    case Destination::list:
        m_currentList.clear();
        m_currentListId = 0;
        break;
    case Destination::listLevel:
        m_currentLevel = ListLevelDef{};
        break;
    case Destination::listOverride:
        m_overrideListId = 0;
        m_overrideNumber = 0;
        break;
    default:
        break;
    }
}

// Called by closeGroup once the group is popped. The stack can be empty when the document's own
// group was the destination, hence the checks before state() is used.
void RtfParser::finishDestination(const GroupState& closing)
{
    switch (closing.destination) {
    case Destination::fontTable:
        commitFont();
        break;
    case Destination::fieldInstruction:
        if (!m_stack.empty())
            parseFieldInstruction(state());
        break;
    case Destination::levelMarker:
        m_currentLevel.marker = m_destinationText;
        break;
    case Destination::levelText:
        // Uses the number format as it stands when this group closes, so the format has to be read
        // before the level's text.
        m_currentLevel.textMarker = markerFromLevelText(m_destinationText, m_currentLevel.numberFormat, m_currentList.size());
        break;
    case Destination::listLevel:
        // Nine levels at most, matching the level units 0 to 8; further ones are dropped without
        // an error.
        if (m_currentList.size() < 9)
            m_currentList.push_back(m_currentLevel);
        break;
    case Destination::list:
        if (m_lists.size() >= RtfLimits::maxTableEntries) {
            fail(RtfReadError::tooManyEntries);
            break;
        }
        if (!m_currentList.empty())
            m_lists.insert(m_currentListId, m_currentList);
        break;
    case Destination::listOverride:
        if (m_overrides.size() >= RtfLimits::maxTableEntries) {
            fail(RtfReadError::tooManyEntries);
            break;
        }
        // Number 0 is not stored, because paragraphHasList takes it to mean that the paragraph has
        // no list.
        if (m_overrideNumber != 0)
            m_overrides.insert(m_overrideNumber, m_overrideListId);
        break;
    case Destination::shapePropertyName:
        m_shapePropertyName = m_destinationText.trimmed();
        break;
    case Destination::paragraphEnd: {
        const QString end = m_destinationText;
        // Only these four ends are accepted; with other text m_nextParagraphEnd stays as it was.
        // The value holds for one paragraph, since emitParagraphEnd clears it.
        if (end == u"\r" || end == u"\r\n" || end == u"\u2029" || end == u"\u0085")
            m_nextParagraphEnd = end;
        break;
    }
    case Destination::picture: {
        // A picture in the text, or the picture of a shape in it.
        if (m_stack.empty()
            || (state().destination != Destination::text && state().destination != Destination::shapePropertyValue))
            break;
        const bool ofShape = state().destination == Destination::shapePropertyValue;
        if (std::optional<AttachmentRef> picture = embeddedPicture(ofShape ? m_shapeBox : ShapeBox{})) {
            if (int(m_attachments.size()) >= RtfLimits::maxAttachments) {
                fail(RtfReadError::tooManyEntries);
                break;
            }
            m_attachments.push_back(std::move(*picture));
            appendAttachmentCharacter();
        }
        m_picture = Picture{};
        break;
    }
    case Destination::attachment: {
        if (m_stack.empty())
            break;
        if (int(m_attachments.size()) >= RtfLimits::maxAttachments) {
            fail(RtfReadError::tooManyEntries);
            break;
        }
        if (state().destination != Destination::text)
            break;
        // Sizes are stored in twentieths of a point: 1440 becomes 72.0.
        m_attachments.push_back(
            AttachmentRef{m_destinationText.trimmed(), m_attachmentWidth / 20.0, m_attachmentHeight / 20.0, {}});
        appendAttachmentCharacter();
        state().dropPlaceholder = true;
        break;
    }
    default:
        break;
    }
}

// May be called twice for one entry, at its semicolon and again as its group closes. m_fontOpen
// makes the second call do nothing.
void RtfParser::commitFont()
{
    if (!m_fontOpen)
        return;
    m_fontOpen = false;
    // A full table still lets a known number be redefined, as that adds no entry.
    if (m_fonts.size() >= RtfLimits::maxTableEntries && !m_fonts.contains(m_fontNumber)) {
        fail(RtfReadError::tooManyEntries);
        return;
    }
    QString name = m_fontName.trimmed();
    if (name.endsWith(u';'))
        name.chop(1);
    m_fonts.insert(m_fontNumber, FontEntry{name.trimmed(), m_fontCodePage});
    m_fontName.clear();
}

void RtfParser::commitColor()
{
    if (int(m_colors.size()) >= RtfLimits::maxTableEntries) {
        fail(RtfReadError::tooManyEntries);
        return;
    }
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.push_back(std::nullopt); // "auto": the default text colour
    else
        m_colors.push_back(QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255), std::clamp(m_blue, 0, 255)));
    // Back to -1, so that a following entry with no components reads as "auto". If only red is
    // given as 255, the clamp above turns the other two into 0.
    m_red = m_green = m_blue = -1;
}

bool RtfParser::paragraphHasList(const Format& format) const
{
    if (format.listOverride == 0)
        return false;
    auto override = m_overrides.constFind(format.listOverride);
    return override != m_overrides.constEnd() && m_lists.contains(*override);
}

void RtfParser::parseFieldInstruction(GroupState& parent)
{
    const QString instruction = m_destinationText.trimmed();
    if (!instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return;
    QStringView rest = QStringView(instruction).mid(9).trimmed();
    // Switches such as \l or \o come before or after the address; the address is the first
    // quoted string, or the first word when nothing is quoted. Quotes inside the address are
    // written as they are (a query's "x"), so it runs to the last quote before the switches after
    // it, or before the instruction's end.
    QString url;
    const qsizetype quote = rest.indexOf(u'"');
    if (quote >= 0) {
        static const QRegularExpression switchAfterQuote(QStringLiteral(R"re("\s+\\[A-Za-z])re"));
        // The search starts after the opening quote. In "a?q="x"" \o "tip" it stops at the quote
        // before \o, so the address is a?q="x" and the tip is left out.
        const QRegularExpressionMatch switchMatch = switchAfterQuote.match(rest, quote + 1);
        const qsizetype close =
            switchMatch.hasMatch() ? switchMatch.capturedStart() : rest.lastIndexOf(u'"');
        // With no closing quote, close equals quote and the length -1 takes everything to the end.
        url = rest.mid(quote + 1, close > quote ? close - quote - 1 : -1).toString();
    } else {
        for (const QStringView part : rest.split(u' ', Qt::SkipEmptyParts)) {
            if (!part.startsWith(u'\\')) {
                url = part.toString();
                break;
            }
        }
    }
    url = url.trimmed();
    if (url.isEmpty())
        return;
    m_links.push_back(url);
    // Set on the group around the instruction, so groups opened in it later, such as the field's
    // result, inherit the link through openGroup's copy.
    parent.fieldLink = int(m_links.size()) - 1;
}

} // namespace pellora::rtfreader
