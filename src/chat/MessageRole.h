#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace pellora {

// Who wrote a chat message.
enum class MessageRole { user, assistant };

// "user" or "assistant": the stored and written form.
QString rawValue(MessageRole role);

// Exact, case-sensitive match of the whole string; anything else gives no case.
std::optional<MessageRole> messageRoleFromRawValue(QStringView raw);

} // namespace pellora
