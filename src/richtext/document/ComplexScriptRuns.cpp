#include "richtext/document/ComplexScriptRuns.h"

#include "base/CharacterClass.h"
#include "base/Text.h"

#include <QChar>

namespace pellora {

namespace {

// A character of a script of its own; ASCII is told without asking ICU.
bool hasScriptOfItsOwn(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    return !text::hasSharedScript(c);
}

qsizetype widthOf(char32_t c)
{
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

} // namespace

bool holdsComplexScript(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 0x0590)
            continue;
        const char32_t c = text::codePointAt(text, i);
        if (text::isComplexScript(c))
            return true;
        i += widthOf(c) - 1;
    }
    return false;
}

ComplexScriptRuns::ComplexScriptRuns(QStringView paragraph)
    : m_paragraph(paragraph)
{
}

bool ComplexScriptRuns::takesComplexScript(qsizetype start, qsizetype end)
{
    const QStringView run = m_paragraph.mid(start, end - start);
    std::optional<bool> lastLetterComplex;
    bool complex = false;
    for (qsizetype i = 0; i < run.size();) {
        const char32_t c = text::codePointAt(run, i);
        if (hasScriptOfItsOwn(c)) {
            lastLetterComplex = text::isComplexScript(c);
            complex = complex || *lastLetterComplex;
        }
        i += widthOf(c);
    }
    // Shared characters opening the run lean on the letter before them, or with none before in
    // the paragraph, on the next one: the run's own first letter, else one after the run.
    const bool opensWithSharedCharacters = !run.isEmpty() && !hasScriptOfItsOwn(text::codePointAt(run, 0));
    if (!complex && opensWithSharedCharacters) {
        if (m_lastLetterComplex)
            complex = *m_lastLetterComplex;
        else if (!lastLetterComplex)
            complex = nextLetterIsComplex(end);
    }
    if (lastLetterComplex)
        m_lastLetterComplex = lastLetterComplex;
    return complex;
}

bool ComplexScriptRuns::nextLetterIsComplex(qsizetype from)
{
    if (from <= m_nextLetterAt)
        return m_nextLetterComplex;
    m_nextLetterComplex = false;
    m_nextLetterAt = from;
    while (m_nextLetterAt < m_paragraph.size()) {
        const char32_t c = text::codePointAt(m_paragraph, m_nextLetterAt);
        if (hasScriptOfItsOwn(c)) {
            m_nextLetterComplex = text::isComplexScript(c);
            break;
        }
        m_nextLetterAt += widthOf(c);
    }
    return m_nextLetterComplex;
}

} // namespace pellora
