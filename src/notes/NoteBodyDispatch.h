#pragma once

#include "base/TextRange.h"
#include "chat/NoteAssistantAction.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/document/AttributedText.h"
#include "richtext/editing/FormattingAction.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace pellora {

// The field of the pane that has the keyboard focus when a toolbar action arrives.
enum class EditField { title, body };

// What a toolbar action comes to, decided from the body, the editor's selection and the focus
// alone; the pane carries it out.
struct FormattingOutcome {
    enum class Kind {
        replaceBody,    // `body` is the new body (also when unchanged: it counts as an edit)
        appendToTitle,  // `titleSuffix` goes at the end of the title; the body is untouched
        typingStyle,    // the style applies to what is typed next; the body is untouched
        undo,
        redo,
        choosePhoto,    // ask for an image and insert it at the caret
    };
    Kind kind = Kind::replaceBody;
    AttributedText body;
    // replaceBody: where the caret goes (list markers and dates), none: left as the editor has it.
    std::optional<TextRange> selection;
    QString titleSuffix;
    FormattingAction action = FormattingAction::bold;
};

FormattingOutcome dispatchFormattingAction(const AttributedText& body, TextRange selection, FormattingAction action,
                                           std::optional<EditField> focus, const QDate& today, const QLocale& locale,
                                           double noteTextSize);

// A text style chosen from the toolbar: the new body, or none on an empty line (the pane then
// only sets the typing font).
std::optional<AttributedText> dispatchTextStyle(const AttributedText& body, TextRange selection, NoteTextStyle style,
                                                double noteTextSize);

// A body with the caret (or selection) to show after a change the pane makes.
struct BodyWithSelection {
    AttributedText body;
    TextRange selection;
};

// Puts a link at the selection (replacing selected text): a space before it unless it starts
// the body or follows white space, always a space after it; the caret ends after that space.
BodyWithSelection insertNoteLinkAt(const AttributedText& body, TextRange selection, const AttributedText& link,
                                   double noteTextSize);

// Appends an assistant answer under its heading ("Summary", "Action items", "Tidied version"),
// one empty line below the text. Action items become open checkboxes, one per line, unless the
// answer says there are none.
AttributedText appendAssistantResult(const AttributedText& body, const QString& answer, NoteAssistantAction action,
                                     double noteTextSize);

} // namespace pellora
