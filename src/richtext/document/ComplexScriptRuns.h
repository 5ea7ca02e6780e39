#pragma once

#include <QStringView>

#include <optional>

namespace pellora {

// True when the text holds a letter or mark of a complex script (see text::isComplexScript).
bool holdsComplexScript(QStringView text);

// Which runs of one paragraph other readers lay out, in part, as complex-script text, and so size
// and weigh by the associated properties (\ab \ai \afs) rather than the Latin ones. Characters of
// no script of their own (spaces, digits, punctuation) are laid out in the script of the nearest
// letter before them in the paragraph or, at its start, of the nearest one after.
class ComplexScriptRuns {
public:
    explicit ComplexScriptRuns(QStringView paragraph);

    // The run [start, end) of the paragraph. Runs are asked in order, each starting where the last
    // one ended; the work over the whole paragraph is linear in its length.
    bool takesComplexScript(qsizetype start, qsizetype end);

private:
    bool nextLetterIsComplex(qsizetype from);

    QStringView m_paragraph;
    std::optional<bool> m_lastLetterComplex; // the last letter of the runs asked so far, if any
    // The last look ahead: from any position up to m_nextLetterAt, the next letter is the one found
    // there (or none, at the paragraph's end).
    qsizetype m_nextLetterAt = -1;
    bool m_nextLetterComplex = false;
};

} // namespace pellora
