#pragma once

#include "richtext/editing/DocumentBridge.h"

#include <QKeySequence>
#include <QTextEdit>

#include <functional>

class QMenu;

namespace pellora {

class BodyTextDocument;

// The text view inside the editor: a paste that keeps images, clicks on checkbox characters
// and on links, and our own clipboard type for copied body text.
class RichTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextView(QWidget* parent = nullptr);

    BodyTextDocument* bodyDocument() const { return m_document; }
    // Shows another document (taking it over) and deletes the previous one. Writing a large
    // body into a document no view watches is many times quicker.
    void adoptDocument(BodyTextDocument* document);
    // Gives the document up to the caller, without parent or anything of this view's in it (its
    // pacing, its drawn images, its marks); the view shows an empty document from then on.
    BodyTextDocument* releaseDocument();

    // Space between the frame and the text: 8 at the sides, 12 above and below, scrolling with
    // the text. Adds no undo step.
    static void applyTextInset(QTextDocument& document);

    // Colours and spacing used for everything this view writes into its document.
    BridgeOptions bridgeOptions() const;
    void setLineSpacingFactor(double factor) { m_lineSpacingFactor = factor; }
    double lineSpacingFactor() const { return m_lineSpacingFactor; }

    // Replaces the selection with the content as one undo step and puts the caret after it.
    void insertAttributedContent(const AttributedText& content);

    // Given each key press first; returns true when it handled the key.
    void setKeyInterceptor(std::function<bool(QKeyEvent*)> interceptor) { m_keyInterceptor = std::move(interceptor); }
    // Keys that reach the interceptor even when a shortcut of the window uses them (Find while
    // the focus is in the text).
    void setClaimedKeys(QList<QKeySequence::StandardKey> keys) { m_claimedKeys = std::move(keys); }

    // The font of the text round the caret; the body font at the note text size when none has one.
    TextFont fontAroundCaret() const;
    // What is typed at the caret next: never a checkbox or an image, never without a font (it
    // takes the font round it). Kept as the caret moves and before each typed character; call it
    // after setting a new cursor that may stand where the old one did.
    void refreshTypingFormat();

    // The character under a point of the viewport, or -1.
    int characterIndexAt(const QPoint& viewportPoint) const;

    // Pasted images being decoded on a worker, to be inserted when ready (tests).
    int pendingImagePastes() const { return m_pendingImagePastes; }

    // Adds items to the context menu for the document position clicked (spelling).
    void setContextMenuExtender(std::function<void(QMenu&, int position)> extender)
    {
        m_contextMenuExtender = std::move(extender);
    }

signals:
    // A click on a box character: its identity and the state it would get.
    void checkboxClicked(const QString& checkboxID, bool newState);
    // A click on a link (without dragging a selection).
    void linkClicked(const QString& link);
    // A paste was inserted and cleaned up.
    void pasted();
    void documentReplaced();
    void viewportResized();
    // A space or a new line was typed after the word that ends at `position`.
    void wordEnded(int position);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Inserts pasted content at the caret as one undo step and cleans it up.
    void insertPasted(const AttributedText& content);
    // Inserts the image `prepare` makes on a worker once it is ready.
    void pasteImageLater(std::function<std::optional<TextAttachment>()> prepare);
    // Tells the user what a paste left out (a window-modal message).
    void tellLeftOut(const QString& title, const QString& sentence);

    BodyTextDocument* m_document = nullptr;
    int m_pendingImagePastes = 0;
    std::function<bool(QKeyEvent*)> m_keyInterceptor;
    QList<QKeySequence::StandardKey> m_claimedKeys;
    std::function<void(QMenu&, int)> m_contextMenuExtender;
    double m_lineSpacingFactor = 0;
    QPoint m_pressPoint;
    QString m_pressedLink;
};

} // namespace pellora
