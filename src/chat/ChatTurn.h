#pragma once

#include <QString>

namespace pellora {

// The previous exchange of a conversation, handed to the model so that a follow-up question
// can be understood: the last question asked and the last answer given before the new one.
struct ChatTurn {
    QString question;
    QString answer;

    friend bool operator==(const ChatTurn&, const ChatTurn&) = default;
};

} // namespace pellora
