/*
 * Works out what a toolbar action, a chosen text style, a note link or an assistant answer does to
 * a note's body. The functions here keep no state and never change the body passed in: each edits
 * a copy or assembles a new text, and the caller has to put the result in place. Formatting
 * actions that leave the body alone return early with just a kind, and the others reach the shared
 * editing call at the end.
 */
#include "notes/NoteBodyDispatch.h"

#include "richtext/editing/BodyEditing.h"
#include "richtext/editing/FormattingCommands.h"

#include <algorithm>

namespace pellora {

namespace {

bool isCharacterStyle(FormattingAction action)
{
    return action == FormattingAction::bold || action == FormattingAction::italic
        || action == FormattingAction::underline || action == FormattingAction::strikethrough;
}

// The body font of inserted text: the body style's font (rounded size) in the label colour.
TextAttributes insertedBodyAttributes(double noteTextSize)
{
    TextAttributes attributes = bodyAttributes(noteTextSize);
    attributes.font = fontForTextStyle(NoteTextStyle::body, noteTextSize);
    return attributes;
}

} // namespace

FormattingOutcome dispatchFormattingAction(const AttributedText& body, TextRange selection, FormattingAction action,
                                           std::optional<EditField> focus, const QDate& today, const QLocale& locale,
                                           double noteTextSize)
{
    FormattingOutcome outcome;
    outcome.action = action;
    switch (action) {
    case FormattingAction::insertDate:
        if (focus == EditField::title) {
            outcome.kind = FormattingOutcome::Kind::appendToTitle;
            outcome.titleSuffix = shortDateText(today, locale);
            return outcome;
        }
        // Without the title focused, and also with no focus at all, the date goes through the body
        // edit below.
        break;
    case FormattingAction::insertPhoto: outcome.kind = FormattingOutcome::Kind::choosePhoto; return outcome;
    case FormattingAction::undo: outcome.kind = FormattingOutcome::Kind::undo; return outcome;
    case FormattingAction::redo: outcome.kind = FormattingOutcome::Kind::redo; return outcome;
    default: break;
    }
    // With a bare caret there is no text to restyle, so this has to return before the body is
    // edited.
    if (isCharacterStyle(action) && selection.length <= 0) {
        outcome.kind = FormattingOutcome::Kind::typingStyle;
        return outcome;
    }
    // The kind is still its default, replaceBody, so the body must be filled even if the edit
    // below returns nothing.
    outcome.body = body;
    if (const std::optional<FormattingEdit> edit =
            applyFormattingAction(outcome.body, action, selection, today, locale, noteTextSize))
        outcome.selection = edit->selection;
    return outcome;
}

std::optional<AttributedText> dispatchTextStyle(const AttributedText& body, TextRange selection, NoteTextStyle style,
                                                double noteTextSize)
{
    AttributedText text = body;
    if (!applyTextStyle(text, style, selection, noteTextSize))
        return std::nullopt;
    return text;
}

BodyWithSelection insertNoteLinkAt(const AttributedText& body, TextRange selection, const AttributedText& link,
                                   double noteTextSize)
{
    const TextAttributes plain = insertedBodyAttributes(noteTextSize);
    // The start is clamped first because the length is limited by what remains after it: in a body
    // of 10, start 8 and length 5 become 8 and 2.
    const int point = int(std::clamp<qsizetype>(selection.start, 0, body.length()));
    const int replaced = int(std::clamp<qsizetype>(selection.length, 0, body.length() - point));
    AttributedText piece;
    if (point > 0 && !body.string().at(point - 1).isSpace())
        piece.append(QStringLiteral(" "), plain);
    piece.append(link);
    piece.append(QStringLiteral(" "), plain);

    AttributedText result = body.mid(0, point);
    result.append(piece);
    result.append(body.mid(point + replaced, body.length() - point - replaced));
    // For a 4-character link at 3 in "see", the piece is 1 + 4 + 1 long and the caret lands at 9.
    return BodyWithSelection{std::move(result), TextRange{point + piece.length(), 0}};
}

AttributedText appendAssistantResult(const AttributedText& body, const QString& answer, NoteAssistantAction action,
                                     double noteTextSize)
{
    const TextAttributes plain = insertedBodyAttributes(noteTextSize);
    TextAttributes heading = plain;
    heading.font = fontForTextStyle(NoteTextStyle::subheading, noteTextSize);

    AttributedText text = body;
    if (!text.isEmpty())
        text.append(text.string().endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n"), plain);
    text.append(action.heading() + u'\n', heading);

    const QStringList items = action == NoteAssistantAction::actionItems ? NoteAssistantAction::parseActionItems(answer)
                                                                         : QStringList();
    // Other actions leave the list empty and, like an answer without parsed items, are appended as
    // plain text below.
    if (!items.isEmpty() && !answer.toLower().startsWith(QLatin1String("no action items"))) {
        for (const QString& item : items) {
            // Taken afresh before each append, so it marks this item's line even after earlier
            // checkboxes changed the length.
            const int start = text.length();
            text.append(item + u'\n', plain);
            insertCheckbox(text, start, noteTextSize);
        }
        return text;
    }
    text.append(answer, plain);
    return text;
}

} // namespace pellora
