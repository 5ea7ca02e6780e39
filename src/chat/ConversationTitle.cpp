/*
 * Names a conversation after its first user message, skipping assistant messages that come before
 * it.
 */
#include "chat/ConversationTitle.h"

#include "base/Graphemes.h"
#include "base/Text.h"

namespace pellora {

namespace {

constexpr qsizetype longestTitle = 60;
constexpr qsizetype shortenedTitle = 57;

} // namespace

QString conversationTitle(const QList<ChatMessage>& messages)
{
    const QString newChat = QStringLiteral("New Chat");
    for (const ChatMessage& message : messages) {
        if (message.role != MessageRole::user)
            continue;
        const QString question = text::trimmedWhitespaceAndNewlines(message.content);
        // The first question alone decides: if it is blank, later ones are not looked at.
        if (question.isEmpty())
            return newChat;
        // Trimming comes first so that leading line breaks do not produce an empty title.
        const QString firstLine = text::splitLines(question, true).first();
        // A line of 60 characters stays whole; one of 61 becomes 57 plus the ellipsis, 58 in all.
        if (Graphemes::count(firstLine) > longestTitle)
            return Graphemes::prefix(firstLine, shortenedTitle) + QChar(0x2026);
        return firstLine;
    }
    return newChat;
}

} // namespace pellora
