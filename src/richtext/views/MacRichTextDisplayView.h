#pragma once

#include "richtext/document/AttributedText.h"

#include <QTextEdit>

namespace pellora {

class BodyTextDocument;

// A note body that may be read, selected and copied but not changed (a note in Deleted
// Notes). Text shows in the label colour and links in the link colour; web addresses written
// as plain text become links here only. A click on a checkbox character reports the box and
// its new state; the host decides what to do. A click on a note link is reported to the host,
// web and mail addresses open in the browser; anything else does nothing. It has no scroll bars: its
// height follows its width (heightForWidth), and the host scrolls it.
class MacRichTextDisplayView : public QTextEdit {
    Q_OBJECT
public:
    explicit MacRichTextDisplayView(QWidget* parent = nullptr);

    void setAttributedString(const AttributedText& text);
    const AttributedText& attributedString() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The character under a point of the viewport, or -1.
    int characterIndexAt(const QPoint& viewportPoint) const;

signals:
    void checkboxToggled(const QString& checkboxID, bool newState);
    void noteLinkClicked(const QString& noteId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BodyTextDocument* m_document = nullptr;
    AttributedText m_text;
};

} // namespace pellora
