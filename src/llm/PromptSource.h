#pragma once

#include <QString>

namespace pellora {

// One numbered source as the chat model's prompt takes it: the label shown before the passage
// ("Note: " and the note's title) and the cleaned passage itself.
struct PromptSource {
    QString label;
    QString text;

    friend bool operator==(const PromptSource&, const PromptSource&) = default;
};

// The conversation's previous question and answer, offered to the model so that a follow-up
// question can be understood.
struct PreviousExchange {
    QString question;
    QString answer;

    friend bool operator==(const PreviousExchange&, const PreviousExchange&) = default;
};

// A prompt ready for the model and how many of the leading sources it holds; the answer cites
// exactly those.
struct FittedPrompt {
    QString text;
    int sourceCount = 0;

    friend bool operator==(const FittedPrompt&, const FittedPrompt&) = default;
};

} // namespace pellora
