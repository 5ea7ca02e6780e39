/*
 * Turns the kind of a store failure into the sentence the user reads. A failure that stops the
 * whole save gets its sentence from the kind alone, while changes refused record by record are
 * summed up in one sentence from their list. Nothing here keeps state or touches the store.
 */
#include "store/StoreError.h"

namespace pellora {

bool concernsOneRecord(StoreFailure failure)
{
    return failure == StoreFailure::recordGone || failure == StoreFailure::conflict;
}

QString saveFailureSentence(StoreFailure failure)
{
    switch (failure) {
    case StoreFailure::busy:
        return QStringLiteral("Your changes couldn’t be saved because another program is using your notes store. "
                              "They’re kept and will be saved as soon as it’s free.");
    case StoreFailure::diskFull:
        return QStringLiteral("Your changes couldn’t be saved because the disk is full. "
                              "They’re kept and will be saved as soon as there is room.");
    case StoreFailure::readOnly:
        return QStringLiteral("Your changes couldn’t be saved because your notes store is read-only. "
                              "They’re kept and will be saved as soon as it can be written to.");
    case StoreFailure::damaged:
        return QStringLiteral("Your changes couldn’t be saved because your notes store is damaged. "
                              "They’re kept while Pellora AI stays open.");
    case StoreFailure::diskError:
        return QStringLiteral("Your changes couldn’t be saved because the disk reported an error. "
                              "They’re kept and saving will be tried again.");
    case StoreFailure::replaced:
        return QStringLiteral("Your changes couldn’t be saved because your notes file was replaced or removed while "
                              "Pellora AI was open. They’re kept until you save them into the file now in its place.");
    // The kinds that belong to one record, and other, share the general sentence below. With no
    // default label, a compiler that checks enum switches can point out a new kind left without a
    // case.
    case StoreFailure::recordGone:
    case StoreFailure::conflict:
    case StoreFailure::other:
        break;
    }
    return QStringLiteral("Your changes couldn’t be saved. They’re kept and saving will be tried again.");
}

QString readOnlyStoreSentence(const QString& why)
{
    // The full stop after %1 is added here, so the reason comes without one.
    return QStringLiteral("Your notes can be read but not saved, because %1. Your changes are kept and will be saved "
                          "as soon as it can be written to.").arg(why);
}

QString unwrittenChangesSentence(const std::vector<UnwrittenChange>& unwritten, bool othersSaved)
{
    // One change refused for another reason turns this false, so a gone note together with a
    // conflict is told as a conflict. An empty list leaves it true and would read “0 changes”, so
    // there should be at least one.
    bool allGone = true;
    for (const auto& change : unwritten)
        allGone = allGone && change.failure == StoreFailure::recordGone;
    QString sentence;
    if (unwritten.size() == 1) {
        sentence = allGone ? QStringLiteral("A change couldn’t be saved because its note is no longer in your notes store.")
                           : QStringLiteral("A change couldn’t be saved because it conflicts with what your notes store holds.");
    } else {
        sentence = allGone ? QStringLiteral("%1 changes couldn’t be saved because their notes are no longer in your notes store.")
                           : QStringLiteral("%1 changes couldn’t be saved because they conflict with what your notes store holds.");
        // Only the plural sentences have a place for the count.
        sentence = sentence.arg(unwritten.size());
    }
    if (othersSaved)
        sentence += QStringLiteral(" Your other changes were saved.");
    return sentence;
}

} // namespace pellora
