/*
 * Passes each call on to the attached editor after testing the weak pointer, which QPointer clears
 * by itself when the editor is destroyed. Nothing is queued: a call made while no editor is
 * attached is dropped, and an editor set later does not get it.
 */
#include "richtext/views/MacRichTextEditorController.h"

#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"

namespace pellora {

MacRichTextEditorController::MacRichTextEditorController(QObject* parent) : QObject(parent) {}

void MacRichTextEditorController::undo()
{
    if (m_editor)
        m_editor->undo();
}

void MacRichTextEditorController::redo()
{
    if (m_editor)
        m_editor->redo();
}

void MacRichTextEditorController::highlightRange(std::optional<TextRange> range)
{
    if (m_editor)
        m_editor->highlightRange(range);
}

void MacRichTextEditorController::setTypingFont(const TextFont& font)
{
    if (m_editor)
        m_editor->setTypingFont(font);
}

void MacRichTextEditorController::insertImage(const QImage& image)
{
    if (m_editor)
        m_editor->insertImage(image);
}

void MacRichTextEditorController::toggleTypingStyle(FormattingAction action)
{
    if (m_editor)
        m_editor->toggleTypingStyle(action);
}

TextRange MacRichTextEditorController::selectedRange() const
{
    return m_editor ? m_editor->selectedRange() : TextRange{};
}

void MacRichTextEditorController::focusEditor()
{
    // The focus goes to the text view inside the editor, since that is the widget whose key
    // handler does the typing.
    if (m_editor)
        m_editor->textView()->setFocus(Qt::OtherFocusReason);
}

} // namespace pellora
