#pragma once

#include "chat/ChatMessage.h"

#include <QList>
#include <QString>

namespace pellora {

// A conversation's name: the first line of its first question, at most 60 characters (longer
// lines keep 57 and end in "…"); "New Chat" when there is no question.
QString conversationTitle(const QList<ChatMessage>& messages);

} // namespace pellora
