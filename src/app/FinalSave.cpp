#include "app/FinalSave.h"

#include "store/ModelContext.h"

namespace pellora {

void saveBeforeQuitting(SaveAttempt attempt, AskTryAgain ask, std::function<void(bool written)> done)
{
    const std::optional<QString> failure = attempt();
    if (!failure) {
        done(true);
        return;
    }
    ask(*failure, [attempt, ask, done](bool tryAgain) {
        if (tryAgain)
            saveBeforeQuitting(attempt, ask, done);
        else
            done(false);
    });
}

SaveAttempt saveAttemptFor(ModelContext& context)
{
    return [&context]() -> std::optional<QString> {
        if (!context.hasChanges())
            return std::nullopt;
        StoreError error;
        if (context.save(&error))
            return std::nullopt;
        return error.message;
    };
}

} // namespace pellora
