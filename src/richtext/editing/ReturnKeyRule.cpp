/*
 * Works out what the Return key should do, without changing the text: the caller gets a range to
 * replace, and for lists a caret position. The paragraph holding the start of the selection
 * decides. Without a list marker it is a plain new line, with a marker alone the list ends, and
 * otherwise the next item begins.
 */
#include "richtext/editing/ReturnKeyRule.h"

#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/ListPrefix.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/editing/BodyEditing.h"

#include <algorithm>
#include <limits>

namespace pellora {

ReturnKeyDecision decideReturn(const AttributedText& text, int selectionStart, int selectionLength,
                               double noteTextSize)
{
    ReturnKeyDecision decision;
    const QString& string = text.string();
    // Keeps the range inside the text: with 10 characters, a start of 8 and length of 5 become 8
    // and 2.
    const int start = std::clamp(selectionStart, 0, text.length());
    const int length = std::clamp(selectionLength, 0, text.length() - start);
    const ParagraphSpan line = paragraphAt(string, start);
    const std::optional<ListPrefix> prefix =
        parseListPrefix(QStringView(string).mid(line.start, line.end - line.start));

    if (!prefix) {
        decision.kind = ReturnKeyDecision::Kind::newLine;
        decision.start = start;
        decision.length = length;
        // Only a bare caret at the end of a styled line asks for this; splitting the line or
        // replacing a selection does not.
        decision.resetTypingToBody = length == 0 && start == line.contentEnd
                                     && textStyleAt(text, start, noteTextSize) != NoteTextStyle::body;
        return decision;
    }

    // The max matters because mid() takes a length of -1 as everything to the end.
    const QString content = string.mid(line.start + prefix->markerLength,
                                       std::max(0, line.contentEnd - line.start - prefix->markerLength))
                                .trimmed();
    if (content.isEmpty()) {
        decision.kind = ReturnKeyDecision::Kind::endList;
        decision.start = line.start;
        decision.length = prefix->markerLength;
        decision.caret = line.start;
        return decision;
    }

    // Only the paragraph attributes come from the current line; the character attributes are those
    // of body text.
    TextAttributes attributes = bodyAttributes(noteTextSize);
    if (!text.isEmpty())
        attributes.paragraph = text.attributesAt(std::min(line.start, text.length() - 1)).paragraph;
    AttributedText insertion(QStringLiteral("\n"), attributes);
    switch (prefix->kind.kind) {
    case ListLineKind::Kind::bullet: insertion.append(bulletMarker(), attributes); break;
    case ListLineKind::Kind::numbered: {
        const qint64 n = prefix->kind.number;
        // 9 is followed by 10; the largest number restarts at 1, since adding to it would
        // overflow.
        insertion.append(numberedMarker(n == std::numeric_limits<qint64>::max() ? 1 : n + 1), attributes);
        break;
    }
    case ListLineKind::Kind::checkbox: {
        // A copy, so that the new identity sits on the box character alone, not on the line break
        // or space.
        TextAttributes box = attributes;
        box.checkboxID = newCheckboxID();
        box.checkboxState = false;
        insertion.append(QString(QChar(kOpenCheckboxCharacter)), box);
        insertion.append(QStringLiteral(" "), attributes);
        break;
    }
    }
    decision.kind = ReturnKeyDecision::Kind::continueList;
    decision.start = start;
    decision.length = length;
    // Taken before the move below empties the insertion. For a checkbox it is three characters
    // long, so a start of 12 puts the caret at 15.
    decision.caret = start + insertion.length();
    decision.insertion = std::move(insertion);
    return decision;
}

} // namespace pellora
