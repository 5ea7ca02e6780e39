#pragma once

#include "integrations/NoteArchive.h"
#include "store/chunking/ChunkingService.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <vector>

namespace pellora {

// What an import adds to the library, worked out off the GUI thread (NoteArchive::planImport) so
// that applying it on the GUI thread only creates records: the new notes in document order, with
// their dates read and the search passages of their bodies and their photos' text already cut.
// A plain value; it owns its texts and bytes.
struct ArchiveImportPlan {
    struct Photo {
        NoteArchive::ArchivedPhoto archived;
        std::optional<QDateTime> createdAt; // none: the moment of import
        QList<ChunkingService::ChunkData> passages;
    };

    struct Note {
        NoteArchive::ArchivedNote archived; // its photos are in `photos`
        std::optional<QDateTime> createdAt; // none: the moment of import
        std::optional<QDateTime> updatedAt;
        QList<ChunkingService::ChunkData> passages;
        std::vector<Photo> photos;
    };

    std::vector<Note> notes;
    // Notes of the archive the library already had, or that the archive names twice.
    qsizetype skipped = 0;
};

} // namespace pellora
