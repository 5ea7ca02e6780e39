/*
 * Derives the state of the chats menu from the messages on screen and the saved conversations,
 * keeping nothing between calls. The saved list must already be newest first, since its order is
 * kept and not checked.
 */
#include "chat/ChatHistoryMenuModel.h"

namespace pellora {

ChatHistoryMenuModel ChatHistoryMenuModel::build(const QList<ChatMessage>& messages,
                                                 const QList<ChatConversation>& conversations,
                                                 const QString& currentConversationID)
{
    ChatHistoryMenuModel model;
    model.newChatEnabled = !messages.isEmpty();
    model.deleteEnabled = !messages.isEmpty();
    for (const ChatConversation& conversation : conversations) {
        // Counts entries already taken, so skipping the current conversation costs no place: 21
        // saved ones including the current still give 20.
        if (model.earlierChats.size() == earlierChatLimit)
            break;
        if (conversation.id != currentConversationID)
            model.earlierChats.append(conversation);
    }
    return model;
}

QString ChatHistoryMenuModel::dateText(const QDateTime& updatedAt, const QLocale& locale)
{
    const QDateTime local = updatedAt.toLocalTime();
    // The order of the parts is fixed while the month name and time style follow the locale, as in
    // "Mar 5, 2024 at 2:07 PM" for US English.
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace pellora
