/*
 * Converts message roles to their text form and back; both directions must use the same spellings,
 * or a stored role could not be read again.
 */
#include "chat/MessageRole.h"

namespace pellora {

QString rawValue(MessageRole role)
{
    switch (role) {
    case MessageRole::user:
        return QStringLiteral("user");
    case MessageRole::assistant:
        return QStringLiteral("assistant");
    }
    return {};
}

std::optional<MessageRole> messageRoleFromRawValue(QStringView raw)
{
    if (raw == u"user")
        return MessageRole::user;
    if (raw == u"assistant")
        return MessageRole::assistant;
    return std::nullopt;
}

} // namespace pellora
