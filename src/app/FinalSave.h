#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pellora {

class ModelContext;

// One attempt at writing what is pending: none on success, else the store's message.
using SaveAttempt = std::function<std::optional<QString>()>;

// Puts the store's message to the user and hands their answer (true: try again) to `answer`
// whenever it comes; never waits for it.
using AskTryAgain = std::function<void(const QString& message, std::function<void(bool tryAgain)> answer)>;

// The save before the app quits: tried, and while it fails and the user answers "Try Again",
// tried again. `done(true)` once everything was written (or nothing was pending); `done(false)`
// when the user chose to quit anyway. Nothing happens while a question waits for its answer.
void saveBeforeQuitting(SaveAttempt attempt, AskTryAgain ask, std::function<void(bool written)> done);

// The attempt over the store's main context: nothing to do when nothing is pending.
SaveAttempt saveAttemptFor(ModelContext& context);

} // namespace pellora
