/*
 * Runs the whole-library operations against a ModelContext and turns each outcome into a title and
 * a text to show. Rebuilding the index and deleting all notes follow one pattern: earlier changes
 * are saved first, then the operation makes its own change in one save, and a failure is rolled
 * back. That order keeps the rollback from taking unsaved edits along. The export and import steps
 * here handle only the file and the wording, while NoteArchive does the decoding.
 */
#include "integrations/LibraryActions.h"

#include "base/AtomicFile.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "integrations/EarlierChanges.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreError.h"
#include "store/SubNoteDepth.h"
#include "store/chunking/ChunkingService.h"

#include <QFile>
#include <QFileInfo>

namespace pellora {

// Soft-deleted notes are left out here but not in deleteAllNotes, which is why the confirmation
// text names Deleted Notes separately from the count.
std::vector<Note*> LibraryActions::activeNotes(ModelContext& context)
{
    return context.fetch<Note>([](const Note& note) { return !note.isSoftDeleted(); });
}

qsizetype LibraryActions::indexedPassages(const std::vector<Note*>& notes)
{
    qsizetype total = 0;
    for (const Note* note : notes)
        total += static_cast<qsizetype>(note->chunks().size());
    return total;
}

SettingsResult LibraryActions::exportComplete(qsizetype noteCount)
{
    // The leading flag marks a failure: false here, true in the results that report one.
    return { false, QStringLiteral("Export Complete"),
             QStringLiteral("Exported %1 notes, including formatting and photos.").arg(noteCount) };
}

// `noteCount` serves only the message. The archive is not inspected, so the caller passes the
// number of notes it encoded.
SettingsResult LibraryActions::writeExport(const QString& path, const QByteArray& archive, qsizetype noteCount)
{
    const AtomicWriteResult written = writeFileAtomically(path, archive);
    if (!written)
        return { true, QStringLiteral("Export Failed"), written.errorMessage };
    return exportComplete(noteCount);
}

// `error` must point to an object, although decode also accepts null: both early failures write
// through it.
std::optional<NoteArchive::Container> LibraryActions::readArchiveFile(const QString& path, NoteArchiveError* error,
                                                                     const std::function<void(double)>& progress,
                                                                     const std::atomic<bool>* stop)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error->message = QStringLiteral("The file “%1” couldn't be opened. %2").arg(name, file.errorString());
        return std::nullopt;
    }
    // Checked before decoding, so an oversized file is refused without being read. A file of
    // exactly the maximum size still passes.
    if (file.size() > NoteArchive::maximumArchiveBytes) {
        error->message = QStringLiteral("The file “%1” is larger than 2 GB, too large for a note archive.").arg(name);
        return std::nullopt;
    }
    return NoteArchive::decode(file, error, progress, stop);
}

SettingsResult LibraryActions::importOutcome(const std::optional<NoteArchive::ImportCounts>& counts,
                                             const NoteArchiveError& error)
{
    // Missing counts alone mean failure, and only then is `error` read. An import that added
    // nothing because all was skipped still has counts and is reported as complete.
    if (!counts)
        return { true, QStringLiteral("Import Failed"), error.message };
    QString summary = NoteArchive::importSummary(counts->imported, counts->skipped);
    if (counts->placedAtLevelLimit > 0)
        summary += QLatin1Char(' ') + subNotesPlacedAtLimitSentence(counts->placedAtLevelLimit);
    return { false, QStringLiteral("Import Complete"), summary };
}

QString LibraryActions::rebuildMessage(qsizetype leftoversRemoved)
{
    // The noun and verb change together: 1 gives "1 leftover entry was removed", 3 gives "3
    // leftover entries were removed".
    if (leftoversRemoved == 0)
        return QStringLiteral("All notes were re-indexed.");
    return QStringLiteral("All notes were re-indexed and %1 leftover entr%2 removed.")
        .arg(leftoversRemoved)
        .arg(leftoversRemoved == 1 ? QStringLiteral("y was") : QStringLiteral("ies were"));
}

SettingsResult LibraryActions::rebuildSearchIndex(ModelContext& context)
{
    if (std::optional<SettingsResult> refused = beginRebuild(context))
        return *refused;
    return finishRebuild(context, *planChunkIndex(chunkIndexInput(context)));
}

std::optional<SettingsResult> LibraryActions::beginRebuild(ModelContext& context)
{
    if (QString message; !saveEarlierChanges(context, &message))
        return SettingsResult { true, QStringLiteral("Couldn't Rebuild Index"), message };
    return std::nullopt;
}

SettingsResult LibraryActions::finishRebuild(ModelContext& context, const std::vector<NotePassagesPlan>& plan)
{
    // Edits made while the passages were cut are saved on their own first: a failed rebuild
    // below is undone by a rollback, which must take nothing of the user's with it.
    if (QString message; !saveEarlierChanges(context, &message))
        return { true, QStringLiteral("Couldn't Rebuild Index"),
                 QStringLiteral("%1 The search index was left as it was.").arg(message) };
    StoreError error;
    const std::optional<qsizetype> removed = applyChunkIndex(context, plan, &error);
    // The optional is tested, not the number in it: 0 removed leftovers is a success, and only an
    // empty optional is a failure.
    if (!removed) {
        // Drops the partly applied passages from the context, which a later save could otherwise
        // store.
        context.rollback();
        return { true, QStringLiteral("Couldn't Rebuild Index"),
                 QStringLiteral("%1 The search index was left as it was.").arg(error.message) };
    }
    return { false, QStringLiteral("Search Index Rebuilt"), rebuildMessage(*removed) };
}

QString LibraryActions::deleteConfirmationText(qsizetype activeNoteCount)
{
    return QStringLiteral("Are you sure you want to delete all %1 notes, and everything in Deleted Notes? "
                          "This action cannot be undone.")
        .arg(activeNoteCount);
}

std::optional<SettingsResult> LibraryActions::deleteAllNotes(ModelContext& context, NotificationCenter& notifications)
{
    const QString failureTitle = QStringLiteral("Couldn't Delete Notes");
    // Saved before anything else, so the rollback below undoes the deletions and no earlier edit.
    // A failure here returns before the notification goes out.
    if (QString message; !saveEarlierChanges(context, &message))
        return SettingsResult { true, failureTitle, QStringLiteral("%1 No notes were deleted.").arg(message) };
    // Posted while the notes still exist, so observers can let go of them in time. It announces an
    // intention: the save can still fail and the notes stay.
    notifications.post(NotificationName::willDeleteAllNotes);
    // Sub-notes go with their parents; deleting one that already went is a no-op.
    for (Note* note : context.fetch<Note>())
        context.deleteRecord(note);
    StoreError error;
    if (!context.save(&error)) {
        context.rollback();
        return SettingsResult { true, failureTitle, QStringLiteral("%1 No notes were deleted.").arg(error.message) };
    }
    return std::nullopt;
}

} // namespace pellora
