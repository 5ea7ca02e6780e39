/*
 * Applies toolbar actions and menu text styles to an AttributedText in place. Both functions first
 * fit the selection to the text, then pass plain offsets to the editing helpers. The result of an
 * action tells the caller three things apart: no value means the action was not handled here, an
 * empty edit means the text was handled and no caret position is given, and a filled one says
 * where the caret goes.
 */
#include "richtext/editing/FormattingCommands.h"

#include "base/CharacterClass.h"
#include "richtext/ListPrefix.h"
#include "richtext/editing/BodyEditing.h"

#include <algorithm>

namespace pellora {

std::optional<FormattingEdit> applyFormattingAction(AttributedText& text, FormattingAction action, TextRange selection,
                                                    const QDate& today, const QLocale& locale, double noteTextSize)
{
    // The start is clamped first because the room for the length depends on it: in a text of 10,
    // start 8 and length 5 become 8 and 2.
    const int location = int(std::clamp<qsizetype>(selection.start, 0, text.length()));
    const int length = int(std::clamp<qsizetype>(selection.length, 0, text.length() - location));
    const int paragraphStart = paragraphAt(text.string(), location).start;
    // The caret is counted from the selection's start, not from the paragraph's. A marker of 2
    // characters put in before a caret at 7 moves it to 9, beside the same character.
    auto caretAfter = [&](int inserted) { return FormattingEdit{TextRange{selection.start + inserted, 0}}; };

    switch (action) {
    case FormattingAction::bold:
    case FormattingAction::italic:
    case FormattingAction::underline:
    case FormattingAction::strikethrough:
        if (selection.length <= 0)
            return std::nullopt;
        if (action == FormattingAction::bold)
            toggleBold(text, location, length);
        else if (action == FormattingAction::italic)
            toggleItalic(text, location, length);
        else if (action == FormattingAction::underline)
            toggleUnderline(text, location, length);
        else
            toggleStrikethrough(text, location, length);
        return FormattingEdit{};
    case FormattingAction::bulletList: return caretAfter(insertBulletPrefix(text, paragraphStart, noteTextSize));
    case FormattingAction::numberedList: {
        // The number is worked out before the marker goes in, from the text as it stood.
        const qint64 number = nextListNumber(text.string(), location);
        return caretAfter(insertNumberPrefix(text, paragraphStart, number, noteTextSize));
    }
    case FormattingAction::checkboxList:
        insertCheckbox(text, paragraphStart, noteTextSize);
        // The caret moves by a fixed 2 here, while the other inserting actions use the count their
        // helper returns.
        return caretAfter(2);
    case FormattingAction::indent: indentParagraphs(text, location, length); return FormattingEdit{};
    case FormattingAction::outdent: outdentParagraphs(text, location, length); return FormattingEdit{};
    case FormattingAction::insertDate: return caretAfter(insertDate(text, location, today, locale, noteTextSize));
    case FormattingAction::insertPhoto:
    case FormattingAction::undo:
    case FormattingAction::redo: break;
    }
    return std::nullopt;
}

bool applyTextStyle(AttributedText& text, NoteTextStyle style, TextRange selection, double noteTextSize)
{
    const int location = int(std::clamp<qsizetype>(selection.start, 0, text.length()));
    const int length = int(std::clamp<qsizetype>(selection.length, 0, text.length() - location));
    const ParagraphSpan range = paragraphRangeOf(text.string(), location, length);
    // Only line breaks make a line empty: a line of spaces takes the style like any other.
    const QStringView paragraphs = QStringView(text.string()).mid(range.start, range.end - range.start);
    // std::all_of is true for an empty range, so an empty text also returns false.
    if (std::all_of(paragraphs.begin(), paragraphs.end(), [](QChar c) { return text::isNewline(c.unicode()); }))
        return false;
    // The helper gets the clamped selection; the widened paragraph range above serves only the
    // emptiness test.
    applyTextStyleToParagraphs(text, style, location, length, noteTextSize);
    return true;
}

} // namespace pellora
