#pragma once

#include "chat/ChatConversation.h"
#include "chat/ChatMessage.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace pellora {

// The chats menu of the chat's input bar, worked out afresh each time it opens: New Chat and
// Delete This Chat act on the conversation on screen; Earlier Chats lists the newest saved
// conversations other than it.
struct ChatHistoryMenuModel {
    static constexpr qsizetype earlierChatLimit = 20;

    bool newChatEnabled = false;
    bool deleteEnabled = false;
    // Newest first, the current conversation never among them; the submenu is left out when
    // this is empty.
    QList<ChatConversation> earlierChats;

    static ChatHistoryMenuModel build(const QList<ChatMessage>& messages,
                                      const QList<ChatConversation>& conversations,
                                      const QString& currentConversationID);

    // The second text of an earlier chat's item: its date abbreviated, with the short time.
    static QString dateText(const QDateTime& updatedAt, const QLocale& locale = QLocale());
};

} // namespace pellora
