#pragma once

#include "chat/ChatMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace pellora {

// One saved conversation of the chat history: a plain value, built with every field given.
struct ChatConversation {
    QString id;                  // the view model's conversation id when it was saved
    QString title;               // made from the first question; "New Chat" when there is none
    QDateTime updatedAt;         // when it was last saved; the history is ordered by it
    QList<ChatMessage> messages; // oldest first

    // Messages compare by their own equality, so role and creation time do not count.
    friend bool operator==(const ChatConversation&, const ChatConversation&) = default;
};

} // namespace pellora
