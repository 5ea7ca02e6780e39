#include "app/FinalSave.h"

#include "store/ModelContext.h"

namespace pellora {

bool saveBeforeQuitting(const SaveAttempt& attempt, const std::function<bool(const QString& message)>& askTryAgain)
{
    for (;;) {
        const std::optional<QString> failure = attempt();
        if (!failure)
            return true;
        if (!askTryAgain(*failure))
            return false;
    }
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
