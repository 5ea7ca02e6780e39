#pragma once

#include "integrations/NoteArchive.h"
#include "integrations/SettingsResult.h"
#include "store/chunking/ChunkIndexPlan.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace pellora {

class ModelContext;
class Note;
class NotificationCenter;

// The whole-library operations of the settings' Data tab and the counts of the General tab, with
// the texts of their results. Store operations run on the GUI thread; the file steps
// (writeExport, readArchiveFile) on any thread.
class LibraryActions {
public:
    LibraryActions() = delete;

    // Notes not in Deleted Notes: what the settings count, export and name in the confirmation.
    static std::vector<Note*> activeNotes(ModelContext& context);
    // The chunks of those notes (photo passages included).
    static qsizetype indexedPassages(const std::vector<Note*>& notes);

    // ---- export ----
    // Writes the archive atomically: a failure leaves an existing file as it was.
    static SettingsResult writeExport(const QString& path, const QByteArray& archive, qsizetype noteCount);
    static SettingsResult exportComplete(qsizetype noteCount);

    // ---- import ----
    // The archive in the file, read as it streams in (NoteArchive::decode), refused beyond the
    // archive's size limit. `progress` and `stop` as for decode.
    static std::optional<NoteArchive::Container> readArchiveFile(const QString& path, NoteArchiveError* error,
                                                                 const std::function<void(double)>& progress = {},
                                                                 const std::atomic<bool>* stop = nullptr);
    static SettingsResult importOutcome(const std::optional<NoteArchive::ImportCounts>& counts, const NoteArchiveError& error);

    // ---- search index ----
    static QString rebuildMessage(qsizetype leftoversRemoved);
    // Re-chunks every note and removes leftovers in one save; a failed save changes nothing.
    static SettingsResult rebuildSearchIndex(ModelContext& context);
    // The same in two halves around planChunkIndex, which may run on a worker: first the
    // changes made before are saved (a failure, returned, stops the rebuild), then those made
    // while the plan was made, then the planned passages are stored in one save.
    static std::optional<SettingsResult> beginRebuild(ModelContext& context);
    static SettingsResult finishRebuild(ModelContext& context, const std::vector<NotePassagesPlan>& plan);

    // ---- delete all ----
    static QString deleteConfirmationText(qsizetype activeNoteCount);
    // Tells the main window first, then deletes every note (Deleted Notes included) in one save.
    // None on success; a failed save deletes nothing and says so.
    static std::optional<SettingsResult> deleteAllNotes(ModelContext& context, NotificationCenter& notifications);
};

} // namespace pellora
