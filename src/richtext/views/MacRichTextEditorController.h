#pragma once

#include "base/TextRange.h"
#include "richtext/document/AttributedText.h"
#include "richtext/editing/FormattingAction.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QImage;

namespace pellora {

class MacRichTextEditor;

// What a note view holds to drive its editor from outside. It knows the editor only weakly:
// every operation does nothing once the editor is gone or before one is attached.
class MacRichTextEditorController : public QObject {
    Q_OBJECT
public:
    explicit MacRichTextEditorController(QObject* parent = nullptr);

    MacRichTextEditor* editor() const { return m_editor; }
    void setEditor(MacRichTextEditor* editor) { m_editor = editor; }

    void undo();
    void redo();
    // One search hit or the spoken range; nothing clears the highlight.
    void highlightRange(std::optional<TextRange> range);
    void setTypingFont(const TextFont& font);
    void insertImage(const QImage& image);
    void toggleTypingStyle(FormattingAction action);
    // The editor's selection; (0, 0) without an editor.
    TextRange selectedRange() const;
    // Gives the editor the keyboard focus.
    void focusEditor();

private:
    QPointer<MacRichTextEditor> m_editor;
};

} // namespace pellora
