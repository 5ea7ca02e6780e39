/*
 * Finds notes by running a test over the context's notes at each call, with nothing kept in
 * between.
 */
#include "notes/NoteLookup.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/notelist/NoteListOrder.h"

namespace pellora {

// Notes in Deleted Notes are found too, so a caller that needs an active one must test
// isSoftDeleted() itself.
Note* findNote(const ModelContext& context, const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    const auto found = context.fetch<Note>([&id](const Note& note) { return note.id() == id; });
    return found.empty() ? nullptr : found.front();
}

std::vector<Note*> activeNotesNewestFirst(const ModelContext& context)
{
    return sortNotes(context.fetch<Note>([](const Note& note) { return !note.isSoftDeleted(); }),
                     NoteSortOrder::edited);
}

} // namespace pellora
