#include "richtext/document/rtfreader/RtfParser.h"

#include "base/CharacterClass.h"
#include "base/Text.h"

#include <utility>

namespace pellora::rtfreader {

void RtfParser::emitUnit(char16_t unit)
{
    if (m_stack.empty())
        return;
    state().dropPlaceholder = false;
    if (QChar::isHighSurrogate(unit) && state().destination == Destination::text) {
        releaseHighSurrogate();
        m_pendingHighSurrogate = unit;
        return;
    }
    const QChar c(unit);
    emitText(QString(c));
}

void RtfParser::appendToDocument(const QChar* units, qsizetype count)
{
    if (m_pendingHighSurrogate != 0 && count > 0 && units[0].isLowSurrogate()) {
        m_text.append(QChar(std::exchange(m_pendingHighSurrogate, char16_t(0))));
        m_text.append(units, count);
        recordRun(count + 1);
        return;
    }
    releaseHighSurrogate();
    m_text.append(units, count);
    recordRun(count);
}

// A first half with no second half after it stays in the text on its own.
void RtfParser::releaseHighSurrogate()
{
    if (m_pendingHighSurrogate == 0 || m_stack.empty())
        return;
    m_text.append(QChar(std::exchange(m_pendingHighSurrogate, char16_t(0))));
    recordRun(1);
}

namespace {

// Which script a character is laid out in, as far as associated properties go. Spaces, digits and
// punctuation belong to no script of their own.
enum class CharacterKind { shared, paragraphEnd, other, complex, eastAsian };

// The blocks of East Asian text whose punctuation, symbols and full-width forms have no script of
// their own in Unicode ("、", "ー", "・", "１"): other writers lay them out as East Asian text by
// their block, in the East Asian font and size.
bool inEastAsianBlock(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x33FF)    // radicals, ideographic description, CJK symbols and
                                           // punctuation, kana, bopomofo, enclosed and squared forms
           || (c >= 0xFE10 && c <= 0xFE1F) // vertical forms
           || (c >= 0xFE30 && c <= 0xFE4F) // CJK compatibility forms
           || (c >= 0xFF00 && c <= 0xFFEF); // half-width and full-width forms
}

bool isEastAsian(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
        return true;
    default:
        return false;
    }
}

CharacterKind kindOf(char32_t c)
{
    if (c < 0x80) {
        if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
            return CharacterKind::other;
        return c == U'\n' || c == U'\r' ? CharacterKind::paragraphEnd : CharacterKind::shared;
    }
    if (c == 0x2029 || c == 0x0085)
        return CharacterKind::paragraphEnd;
    if (inEastAsianBlock(c))
        return CharacterKind::eastAsian;
    if (text::hasSharedScript(c))
        return CharacterKind::shared;
    if (text::isComplexScript(c))
        return CharacterKind::complex;
    return isEastAsian(c) ? CharacterKind::eastAsian : CharacterKind::other;
}

qsizetype widthOf(char32_t c)
{
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

TextScript scriptOfLetter(CharacterKind kind)
{
    switch (kind) {
    case CharacterKind::complex: return TextScript::complex;
    case CharacterKind::eastAsian: return TextScript::eastAsian;
    default: return TextScript::other;
    }
}

bool sameApartFromScript(Format a, const Format& b)
{
    a.script = b.script;
    return a == b;
}

} // namespace

void RtfParser::appendRun(int length, const Format& format, bool undecided)
{
    if (length <= 0)
        return;
    if (!m_runs.empty() && m_runs.back().format == format && m_runs.back().undecided == undecided)
        m_runs.back().length += length;
    else
        m_runs.push_back(RawRun{length, format, undecided});
    if (undecided)
        m_undecidedRuns = true;
}

// The characters of no script waiting at the paragraph's start: in a right-to-left paragraph they
// are laid out as the first letter after them, and before complex-script text take its associated
// properties (all of them when they came with the same formatting). A left-to-right paragraph
// opens in the Latin script, so there they keep their own properties.
void RtfParser::decideUndecided(bool complex, const Format& letterFormat)
{
    if (!m_undecidedRuns)
        return;
    m_undecidedRuns = false;
    for (auto run = m_runs.rbegin(); run != m_runs.rend() && (run->undecided || run->format.attachment >= 0); ++run) {
        if (complex && letterFormat.rightToLeft && run->undecided && run->format.hasAssociatedProperties())
            run->format.script = sameApartFromScript(run->format, letterFormat) ? TextScript::complex
                                                                                 : TextScript::sharedWithComplex;
        run->undecided = false;
    }
}

// Follows the letters of the text, so that the characters of no script around it are laid out by
// them: the first letter decides for those waiting before it, the last one for those after it.
void RtfParser::followLetters(QStringView text, bool& undecided, const Format& format)
{
    if (m_undecidedRuns) {
        for (qsizetype i = 0; i < text.size();) {
            const char32_t c = text::codePointAt(text, i);
            const CharacterKind kind = kindOf(c);
            if (kind == CharacterKind::paragraphEnd) {
                decideUndecided(false, format);
                break;
            }
            if (kind != CharacterKind::shared) {
                decideUndecided(kind == CharacterKind::complex, format);
                break;
            }
            i += widthOf(c);
        }
    }
    for (qsizetype i = text.size(); i > 0;) {
        --i;
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --i;
        const CharacterKind kind = kindOf(text::codePointAt(text, i));
        if (kind == CharacterKind::paragraphEnd) {
            m_lastLetterScript.reset();
            undecided = i + 1 < text.size();
            return;
        }
        if (kind != CharacterKind::shared) {
            m_lastLetterScript = scriptOfLetter(kind);
            undecided = false;
            return;
        }
    }
    undecided = !m_lastLetterScript.has_value();
}

void RtfParser::recordRun(qsizetype count)
{
    if (count <= 0)
        return;
    m_nextParagraphEnd.clear(); // it stood for the paragraph end right after it only
    closeTabSet();
    const QStringView text = QStringView(m_text).right(count);
    Format format = state().format;
    bool undecided = false;
    if (!format.hasAssociatedProperties()) {
        followLetters(text, undecided, format);
        appendRun(int(count), format, undecided);
        return;
    }
    // Text with a letter of a complex or East Asian script takes the associated properties of that
    // script, the spaces and digits among its letters too.
    bool complex = false;
    bool eastAsian = false;
    bool letters = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = text::codePointAt(text, i);
        const CharacterKind kind = kindOf(c);
        complex = complex || kind == CharacterKind::complex;
        eastAsian = eastAsian || kind == CharacterKind::eastAsian;
        letters = letters || kind == CharacterKind::other;
        i += widthOf(c);
    }
    if (complex) {
        format.script = TextScript::complex;
    } else if (eastAsian) {
        format.script = TextScript::eastAsian;
    } else if (!letters && m_lastLetterScript) {
        // Text of no script goes with the text before it when that came with the same formatting
        // (the spaces between the words of a run), else it is laid out as the last letter before it.
        if (!m_runs.empty() && !m_runs.back().undecided && sameApartFromScript(m_runs.back().format, format))
            format.script = m_runs.back().format.script;
        else if (*m_lastLetterScript == TextScript::complex)
            format.script = TextScript::sharedWithComplex;
        else if (*m_lastLetterScript == TextScript::eastAsian)
            format.script = TextScript::eastAsian;
    }
    followLetters(text, undecided, format);
    appendRun(int(count), format, undecided);
}

} // namespace pellora::rtfreader
