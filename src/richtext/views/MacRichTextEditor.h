#pragma once

#include "base/TextRange.h"
#include "richtext/document/AttributedText.h"
#include "richtext/editing/FormattingAction.h"
#include "richtext/editing/FormattingState.h"
#include "richtext/editing/DocumentParagraphs.h"
#include "richtext/editing/PreparedBodyDocument.h"

#include <QColor>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace pellora {

class EditorFind;
class EditorFindBar;
class MacRichTextEditorController;
class RichTextView;
class SpellMarks;

// The editable note body. It keeps the body and the selection in step with its host, applies
// the body conventions while the user types (Return continues or ends a list and leaves a
// heading, Tab and Shift+Tab indent, Shift+Return starts a new line without continuing a
// list), cleans pasted text, spaces lines by the reading line spacing, reports the formatting
// state at the caret after every change, and opens links (web and mail addresses in the browser,
// nothing else; a note link is reported to the host, which opens the note).
//
// The host gives the body with setAttributedText: the first body is shown without an undo
// step, later ones replace the shown text as one undoable step (so a formatting action or a
// checkbox toggle of the host is undone by Undo). The editor signals every change it makes or
// sees with attributedTextChanged; attributedText() reads the body back (cached until the next
// change, so a host may read it only when it saves).
//
// A host that reads a large body on a worker says so with showBodyPending: until the body is
// given, the text is read-only and takes no key (the host says in its window that the text is
// on its way), so nothing typed can land in a text that is about to be replaced.
class MacRichTextEditor : public QWidget {
    Q_OBJECT
public:
    explicit MacRichTextEditor(QWidget* parent = nullptr);
    ~MacRichTextEditor() override;

    // A body this long or longer is freed on a worker when the editor goes.
    static constexpr int backgroundFreeCharacters = 256 * 1024;

    // With a prepared document (written on a worker as documentRecipe() says) the first body
    // is shown by taking it over instead of writing it here.
    void setAttributedText(const AttributedText& text, std::shared_ptr<PreparedBodyDocument> prepared = {});
    AttributedText attributedText() const;
    // The body as it stands, for a worker to put together: reads only the paragraphs changed
    // since the last snapshot (or none when the body was given and not edited since).
    BodySnapshot bodySnapshot();
    // How this editor writes a body into its document, for a worker to do the same.
    DocumentRecipe documentRecipe() const;
    void showBodyPending();
    bool isBodyPending() const { return m_bodyPending; }

    // Selection in document positions (UTF-16 units of the body).
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    void setBackgroundColor(const QColor& color);
    // Extra space after each line as a factor of its font size (0 for none). A change relays
    // the text at once.
    void setLineSpacingFactor(double factor);
    double lineSpacingFactor() const;

    // The controller gets a weak reference to this editor.
    void setController(MacRichTextEditorController* controller);

    RichTextView* textView() const { return m_view; }
    // Find in this note: Ctrl+F in the text opens the bar over it.
    EditorFind* find() const { return m_find; }
    EditorFindBar* findBar() const { return m_findBar; }
    // Misspelt words marked; none when the app checks no spelling.
    SpellMarks* spelling() const { return m_spelling; }

    // Inserts an image at the selection as one undo step; the caret goes after it.
    void insertImage(const QImage& image);
    // Bold, italic, underline or strike-through for what is typed next; the text is unchanged.
    void toggleTypingStyle(FormattingAction action);
    // Shows one search hit or the spoken range (nothing for no range, or a range past the end)
    // without changing the text; the previous highlight goes.
    void highlightRange(std::optional<TextRange> range);
    // What is typed next gets this font in the label colour.
    void setTypingFont(const TextFont& font);
    void undo();
    void redo();

    FormattingState formattingState() const;

signals:
    void attributedTextChanged();
    void selectedRangeChanged(pellora::TextRange range);
    void formattingStateChanged(const pellora::FormattingState& state);
    // A click on a checkbox character; the host toggles the box and gives the text back.
    void checkboxTapped(const QString& checkboxID, bool newState);
    // A click on a link to another note.
    void noteLinkClicked(const QString& noteId);

private:
    bool handleKey(QKeyEvent* event);
    bool handleReturn();
    void handleIndent(int direction);
    void textChangedByUser();
    void selectionChangedByUser();
    void reportFormattingState();
    void finishOwnEdit(int caret);
    void setTextReadOnly(bool readOnly);
    void applyBackground();
    void watchDocument();
    void showMarks();
    void linkTypedAddress(int wordEnd);

    RichTextView* m_view = nullptr;
    EditorFindBar* m_findBar = nullptr;
    EditorFind* m_find = nullptr;
    SpellMarks* m_spelling = nullptr;
    QList<QTextEdit::ExtraSelection> m_highlight;  // the search hit or the spoken word
    QList<QTextEdit::ExtraSelection> m_findMarks; // the find bar's matches
    QPointer<MacRichTextEditorController> m_controller;
    QColor m_background;
    bool m_hasText = false;
    // True while the editor itself changes the view; the change signals are then its own.
    bool m_updating = false;
    mutable std::optional<AttributedText> m_cachedText;
    bool m_bodyPending = false;
};

} // namespace pellora
