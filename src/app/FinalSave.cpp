/*
 * Runs the last save as a chain of callbacks instead of a blocking loop. An attempt gives back
 * either nothing or a failure; the failure goes to the question, and the answer starts another
 * attempt or ends the chain through done. saveAttemptFor builds the attempt over a store context,
 * and quitLossExplanation words its failure.
 */
#include "app/FinalSave.h"

#include "store/ModelContext.h"
#include "store/chunking/PassageRenewal.h"

#include <QCoreApplication>

namespace pellora {

void saveBeforeQuitting(SaveAttempt attempt, AskTryAgain ask, std::function<void(bool written)> done)
{
    const std::optional<QuitSaveFailure> failure = attempt();
    if (!failure) {
        done(true);
        return;
    }
    // The callbacks are captured by copy, because the answer may come after this call has
    // returned.
    ask(*failure, [attempt, ask, done](bool tryAgain) {
        if (tryAgain)
            saveBeforeQuitting(attempt, ask, done);
        else
            done(false);
    });
}

SaveAttempt saveAttemptFor(ModelContext& context)
{
    // The context is held by reference and must outlive every copy of the attempt.
    return [&context]() -> std::optional<QuitSaveFailure> {
        // Passages still being cut on a worker would never be taken after the quit.
        renewPassagesInFlightNow(context);
        StoreError error;
        if (context.isStoreFileGone()) {
            // The app holds the only copy of the notes: it goes back in the file's place first.
            if (context.saveIntoFileNowAtPath(&error))
                return std::nullopt;
            // Asked again after the failure, so that the loss of every note is reported only if
            // the file is still gone.
            return QuitSaveFailure { error.message, context.isStoreFileGone() };
        }
        if (!context.hasChanges())
            return std::nullopt;
        if (context.save(&error))
            return std::nullopt;
        return QuitSaveFailure { error.message, false };
    };
}

QString quitLossExplanation(const QuitSaveFailure& failure)
{
    const QString loss = failure.everyNoteLost
        ? QCoreApplication::translate("QuitGuard", "Your notes file was removed and couldn't be made again. If you quit "
                                                   "now, all your notes will be lost.")
        : QCoreApplication::translate("QuitGuard", "Your latest changes haven't been saved. If you quit now, they will be lost.");
    return loss + QStringLiteral("\n\n") + failure.message;
}

} // namespace pellora
