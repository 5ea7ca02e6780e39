#pragma once

#include "store/chunking/ChunkingService.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace pellora {

class ModelContext;
class StoreError;

// A rebuild of the search index in three steps, so that the slow one, cutting every note's text
// into passages, can run away from the store's thread:
//   1. chunkIndexInput: the notes' texts, read from the context (its thread);
//   2. planChunkIndex: their passages (any thread);
//   3. applyChunkIndex: the records swapped and saved (the context's thread).
// ChunkingService::rebuildChunkIndex is the three in a row.

struct NoteTextSnapshot {
    QString noteId;
    QString bodyText;
};

struct NotePassagesPlan {
    QString noteId;
    QString bodyText; // the text the passages were cut from
    QList<ChunkingService::ChunkData> passages;
};

// Every note of the context, those in Deleted Notes too.
std::vector<NoteTextSnapshot> chunkIndexInput(ModelContext& context);

// The passages of each note, in order. `progress` gets (notes done, notes in all) now and then;
// `stop`, when set, ends the work early with none.
std::optional<std::vector<NotePassagesPlan>> planChunkIndex(
    const std::vector<NoteTextSnapshot>& notes, const std::function<void(qsizetype, qsizetype)>& progress = {},
    const std::atomic<bool>* stop = nullptr);

// Deletes the chunks that belong to no note and no photo, gives every note its planned passages
// and saves. A note whose text changed since it was read, or that was added since, is cut again
// from its current text; a note deleted since is left alone. Gives the number of leftover chunks
// deleted, or none with `error` set when the save fails (the changes stay pending, as for
// rebuildChunkIndex).
std::optional<qsizetype> applyChunkIndex(ModelContext& context, const std::vector<NotePassagesPlan>& plan,
                                         StoreError* error = nullptr);

} // namespace pellora
