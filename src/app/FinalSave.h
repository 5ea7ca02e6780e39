#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pellora {

class ModelContext;

// One attempt at writing what is pending: none on success, else the store's message.
using SaveAttempt = std::function<std::optional<QString>()>;

// The save before the app quits: tried, and while it fails and the user answers "Try Again",
// tried again. True when everything was written (or nothing was pending); false when the user
// chose to quit anyway.
bool saveBeforeQuitting(const SaveAttempt& attempt, const std::function<bool(const QString& message)>& askTryAgain);

// The attempt over the store's main context: nothing to do when nothing is pending.
SaveAttempt saveAttemptFor(ModelContext& context);

} // namespace pellora
