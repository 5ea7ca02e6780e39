#pragma once

#include <QString>

#include <vector>

namespace pellora {

class ModelContext;
class Note;

// The note with that id, or nullptr when the context has none (never stored, or deleted).
// Sheets keep ids, not pointers, so that a note removed while they are open is simply not found.
Note* findNote(const ModelContext& context, const QString& id);

// The notes not in Deleted Notes, most recently edited first.
std::vector<Note*> activeNotesNewestFirst(const ModelContext& context);

} // namespace pellora
