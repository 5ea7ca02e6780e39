#pragma once

#include "base/views/ReadableLabel.h"
#include "chat/ChatMessage.h"

namespace pellora {

// The text of a message bubble. A screen reader reads it whole (its text interface holds the
// message as written) and meets each citation of it as a link of its own, whose action
// activates it as a click does (linkActivated).
class MessageBubbleText : public ReadableLabel {
    Q_OBJECT
public:
    struct CitationLink {
        int start = 0; // in the message's text
        int length = 0;
        QString href;
        QString name;        // "Source 2"
        QString description; // what the source is, when the message has it
    };

    explicit MessageBubbleText(QWidget* parent = nullptr);

    // The message the bubble shows; its text is set apart (setText), drawn from the same message.
    void setMessage(const ChatMessage& message);
    QString readableText() const override { return m_content; }
    const QList<CitationLink>& citationLinks() const { return m_links; }
    // As a click on the link does, once the caller has returned.
    void activateLinkSoon(int index);

protected:
    // The text drawn may hold zero-width spaces where a long word may break; what is copied
    // from it leaves them out.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_content;
    QList<CitationLink> m_links;
};

} // namespace pellora
