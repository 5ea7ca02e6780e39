#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pellora {

class ModelContext;

// What the save before quitting could not do: the store's message, and what quitting now loses.
struct QuitSaveFailure {
    QString message;
    // The store's file is gone and could not be made again: the app holds the only copy of every
    // note, not only of the latest changes.
    bool everyNoteLost = false;
};

// One attempt at writing what is pending: none on success, else what failed.
using SaveAttempt = std::function<std::optional<QuitSaveFailure>()>;

// Puts the failure to the user and hands their answer (true: try again) to `answer` whenever it
// comes; never waits for it.
using AskTryAgain = std::function<void(const QuitSaveFailure& failure, std::function<void(bool tryAgain)> answer)>;

// The save before the app quits: tried, and while it fails and the user answers "Try Again",
// tried again. `done(true)` once everything was written (or nothing was pending); `done(false)`
// when the user chose to quit anyway. Nothing happens while a question waits for its answer.
void saveBeforeQuitting(SaveAttempt attempt, AskTryAgain ask, std::function<void(bool written)> done);

// The attempt over the store's main context: nothing to do when nothing is pending and the
// store's file is in its place. A file removed while the app ran is made again from the store
// the app holds, whole, before the pending changes are written into it.
SaveAttempt saveAttemptFor(ModelContext& context);

// The question's explanation: what quitting now loses, then the store's message.
QString quitLossExplanation(const QuitSaveFailure& failure);

} // namespace pellora
