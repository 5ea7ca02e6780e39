#pragma once

#include <QtGlobal>

#include <vector>

namespace pellora {

class ModelContext;
class Note;

// Notes whose passages may not follow their body text, told from what the store reads at opening
// (no text is read). Renewing a note's passages renews its date of change first and makes the
// passages after it, so a note changed later than its newest passage was made had a renewal cut
// short (a quit before a worker's cut was taken, a crash) or its body changed without one; a note
// with text but no passages has none. A note whose date changed for another reason (a tag, a
// colour) is counted too, and costs one renewal.
std::vector<Note*> notesWithStalePassages(const ModelContext& context);

// Renews the passages of those notes on workers (renewPassagesInBackground); the context's
// autosave writes them. Gives how many notes it renews: none while the store cannot be saved.
qsizetype renewStalePassages(ModelContext& context);

} // namespace pellora
